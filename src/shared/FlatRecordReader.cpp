/*
 * Decodes a JSON array of flat objects, handing each object to a callback as a FlatFields that
 * keeps only the fields named in the caller's list, addressed by index. scanFlatRecords reads the
 * bytes with PlainJsonLexer and returns false as soon as the text leaves the form it handles;
 * parseFlatRecords runs nlohmann's SAX parser over the same bytes and throws DecodeError instead.
 * Both reuse one FlatFields, clearing it when each object opens and calling back when it closes,
 * so the callback must copy whatever it keeps. The require and optional accessors then check each
 * field's kind and throw DecodeError naming the field.
 */
#include "shared/FlatRecordReader.h"

#include "shared/PlainJsonScanner.h"
#include "shared/Uuid.h"

namespace karvel::json {

namespace {

// Follows SAX events with a depth count: 0 outside, 1 inside the top array, 2 inside a record.
// Values at depth 2 land in the field chosen by the last key, while anything deeper only marks
// that field as other. For [{"a":1,"b":[2]}], "a" gets number 1, "b" becomes other, and the 2 is
// ignored.
class FlatArrayReader : public nlohmann::json_sax<Value> {
public:
    FlatArrayReader(FlatFields& fields, const std::function<void(const FlatFields&)>& record)
        : m_fields(fields)
        , m_record(record)
    {
    }

    bool null() override { return scalar(FlatFields::Kind::null); }
    bool boolean(bool value) override
    {
        // The value is stored before scalar() sets the kind, so the kind and the value always
        // describe the same token.
        if (m_depth == recordDepth && m_field)
            m_field->boolean = value;
        return scalar(FlatFields::Kind::boolean);
    }
    // Every number is stored as a double, whatever integer or float form the parser reports.
    bool number_integer(number_integer_t value) override { return number(double(value)); }
    bool number_unsigned(number_unsigned_t value) override { return number(double(value)); }
    bool number_float(number_float_t value, const string_t&) override { return number(value); }
    bool binary(binary_t&) override { return scalar(FlatFields::Kind::other); }

    bool string(string_t& value) override
    {
        // Swapped rather than moved: both buffers keep their room for the next value.
        if (m_depth == recordDepth && m_field) {
            m_field->buffer.swap(value);
            // The view points into the field's own buffer, so it stays valid after the parser
            // moves on to later tokens.
            m_field->text = m_field->buffer;
        }
        return scalar(FlatFields::Kind::string);
    }

    bool start_object(std::size_t) override
    {
        // An object reached before the top array means the document is not an array.
        if (m_depth < arrayDepth)
            throw DecodeError("array expected");
        // Each record starts with every field marked missing; a nested object instead marks the
        // current field other, and its contents are passed over.
        if (m_depth == arrayDepth)
            m_fields.clear();
        else
            scalar(FlatFields::Kind::other);
        ++m_depth;
        return true;
    }

    bool key(string_t& name) override
    {
        // Only record-level keys choose a field. An unlisted name gives null, so its value is
        // dropped, and a repeated key overwrites the earlier value.
        if (m_depth == recordDepth)
            m_field = m_fields.fieldNamed(name);
        return true;
    }

    bool end_object() override
    {
        // Only leaving a record's own object calls back; leaving a nested object just steps back
        // out.
        if (--m_depth == arrayDepth)
            m_record(m_fields);
        return true;
    }

    bool start_array(std::size_t) override
    {
        // An array nested in a record marks its field other, while an array directly in the top
        // array is not a record and is refused.
        if (m_depth > arrayDepth)
            scalar(FlatFields::Kind::other);
        else if (m_depth == arrayDepth)
            throw DecodeError("expected an object");
        ++m_depth;
        return true;
    }

    bool end_array() override
    {
        --m_depth;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        // Throws with the parser's own message, so syntax errors carry detail rather than the
        // generic text used in parseFlatRecords.
        throw DecodeError(error.what());
    }

private:
    static constexpr int arrayDepth = 1;
    static constexpr int recordDepth = 2;

    // A value at the record's level belongs to the key before it; inside a nested value it is skipped.
    bool scalar(FlatFields::Kind kind)
    {
        // A bare scalar at the top level, or as an element of the top array, is refused with the
        // same messages as the container checks.
        if (m_depth < arrayDepth)
            throw DecodeError("array expected");
        if (m_depth == arrayDepth)
            throw DecodeError("expected an object");
        if (m_depth == recordDepth && m_field)
            m_field->kind = kind;
        return true;
    }

    bool number(double value)
    {
        if (m_depth == recordDepth && m_field)
            m_field->number = value;
        return scalar(FlatFields::Kind::number);
    }

    FlatFields& m_fields;
    const std::function<void(const FlatFields&)>& m_record;
    int m_depth = 0;
    FlatFields::Field* m_field = nullptr;
};

// Names are a few bytes long: compared in place rather than through a call to memcmp.
bool sameName(std::string_view first, std::string_view second)
{
    if (first.size() != second.size())
        return false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i] != second[i])
            return false;
    }
    return true;
}

// The plain form read straight from the bytes: strings are seen where they lie, and only the
// fields asked for are decoded.
class FlatArrayScanner {
public:
    FlatArrayScanner(const QByteArray& bytes, FlatFields& fields, const std::function<void(const FlatFields&)>& record)
        : m_lexer(bytes)
        , m_fields(fields)
        , m_record(record)
    {
    }

    bool scan()
    {
        // Returns false at the first token out of place. "[]" gives no callbacks and returns true.
        if (!m_lexer.take('['))
            return false;
        if (!m_lexer.take(']')) {
            do {
                if (!record())
                    return false;
            } while (m_lexer.take(','));
            if (!m_lexer.take(']'))
                return false;
        }
        // Text left after the closing bracket also fails.
        return m_lexer.atEnd();
    }

private:
    // Depths as the parser counts them: the array, its records, their values.
    static constexpr int valueDepth = 2;

    bool record()
    {
        if (!m_lexer.take('{'))
            return false;
        m_fields.clear();
        if (!m_lexer.take('}')) {
            do {
                FlatFields::Field* field = nullptr;
                // Fast path: when the key is the name expected next, it is matched in place and no
                // name string is built.
                if (m_lexer.takeName(m_fields.expectedName())) {
                    field = m_fields.expectedField();
                } else {
                    std::string_view name;
                    // Keys must be strings; the name is read into m_nameBuffer only when needed.
                    if (m_lexer.peek() != '"' || !m_lexer.string(name, m_nameBuffer))
                        return false;
                    field = m_fields.fieldNamed(name);
                }
                if (!m_lexer.take(':'))
                    return false;
                // Values of unlisted keys are skipped whole, nested or not.
                if (!(field ? value(*field) : m_lexer.skipValue(valueDepth)))
                    return false;
            } while (m_lexer.take(','));
            if (!m_lexer.take('}'))
                return false;
        }
        // Called only after the closing brace, so a record cut short never reaches the callback.
        m_record(m_fields);
        return true;
    }

    bool value(FlatFields::Field& field)
    {
        // The first character picks the kind; anything else is tried as a number, and its failure
        // fails the scan.
        switch (m_lexer.peek()) {
        case '"':
            field.kind = FlatFields::Kind::string;
            return m_lexer.string(field.text, field.buffer);
        case 't':
        case 'f':
            field.kind = FlatFields::Kind::boolean;
            return m_lexer.literal(field.boolean);
        case 'n': {
            field.kind = FlatFields::Kind::null;
            bool ignored = false;
            return m_lexer.literal(ignored);
        }
        case '{':
        case '[':
            field.kind = FlatFields::Kind::other;
            return m_lexer.skipValue(valueDepth);
        default: {
            PlainJsonLexer::Number number;
            if (!m_lexer.number(number))
                return false;
            field.kind = FlatFields::Kind::number;
            // For example, 3 arrives as a whole number and becomes 3.0, while 2.5 is taken from
            // the real part.
            field.number = number.whole ? double(number.integer) : number.real;
            return true;
        }
        }
    }

    PlainJsonLexer m_lexer;
    FlatFields& m_fields;
    const std::function<void(const FlatFields&)>& m_record;
    std::string m_nameBuffer;
};

} // namespace

FlatFields::Field* FlatFields::fieldNamed(std::string_view name)
{
    // Tries the name expected to follow the last match before scanning from the start. With names
    // {id, trackID, name}, a match on "id" sets the guess to 1, so "trackID" is found at once;
    // after "name" the guess wraps to 0. An empty list finds nothing.
    std::size_t i = m_expected < m_names.size() && sameName(m_names[m_expected], name) ? m_expected : 0;
    while (i < m_names.size() && !sameName(m_names[i], name))
        ++i;
    if (i == m_names.size())
        return nullptr;
    m_expected = (i + 1) % m_names.size();
    return &m_fields[i];
}

void FlatFields::clear()
{
    // Marking every field missing stops a field absent from this record from reading as the
    // previous record's value.
    for (Field& field : m_fields)
        field.kind = Kind::missing;
}

void FlatFields::fail(int index, const char* what) const
{
    // The message is the field's name, then the cause, for example "trackID: string required".
    throw DecodeError(std::string(m_names[size_t(index)]) + ": " + what);
}

QString FlatFields::requireString(int index) const
{
    if (at(index).kind != Kind::string)
        fail(index, "string required");
    return QString::fromUtf8(at(index).text.data(), qsizetype(at(index).text.size()));
}

std::optional<QString> FlatFields::optionalString(int index) const
{
    // Missing and null both give nullopt; any other non-string throws through requireString.
    if (at(index).kind == Kind::missing || at(index).kind == Kind::null)
        return std::nullopt;
    return requireString(index);
}

std::optional<double> FlatFields::optionalNumber(int index) const
{
    if (at(index).kind == Kind::missing || at(index).kind == Kind::null)
        return std::nullopt;
    if (at(index).kind != Kind::number)
        fail(index, "number expected");
    return at(index).number;
}

double FlatFields::requireNumber(int index) const
{
    // Missing or null fails as "number required", while a value of the wrong kind has already
    // failed as "number expected".
    const auto value = optionalNumber(index);
    if (!value)
        fail(index, "number required");
    return *value;
}

QUuid FlatFields::requireUuid(int index) const
{
    if (at(index).kind != Kind::string)
        fail(index, "UUID string expected");
    // The text must be a well-formed UUID; a string that is not one fails as "malformed UUID".
    const auto id = parseUuid(at(index).text);
    if (!id)
        fail(index, "malformed UUID");
    return *id;
}

bool scanFlatRecords(const QByteArray& bytes, std::vector<std::string_view> names,
                     const std::function<void(const FlatFields&)>& record)
{
    FlatFields fields(std::move(names));
    // false means the bytes left the plain form; anything thrown by the callback's own checks
    // passes through unchanged.
    return FlatArrayScanner(bytes, fields, record).scan();
}

void parseFlatRecords(const QByteArray& bytes, std::vector<std::string_view> names,
                      const std::function<void(const FlatFields&)>& record)
{
    FlatFields fields(std::move(names));
    FlatArrayReader reader(fields, record);
    // Every handler either returns true or throws, so a false result here is the only other way a
    // parse can fail.
    if (!Value::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &reader))
        throw DecodeError("not a JSON array of records");
}

} // namespace karvel::json
