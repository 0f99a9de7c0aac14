#pragma once

#include "shared/Json.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karvel::json {

// The top-level values of one record of a flat record array, by the index of their name in
// the reader's list (at least one name, each plain ASCII with no quote or escape). The accessors throw DecodeError as the Json.h ones do.
class FlatFields {
public:
    enum class Kind { missing, null, string, number, boolean, other };
    struct Field {
        Kind kind = Kind::missing;
        // A string's UTF-8, in the file's own bytes or in `buffer`.
        std::string_view text;
        std::string buffer;
        double number = 0;
        bool boolean = false;
    };

    explicit FlatFields(std::vector<std::string_view> names) : m_names(std::move(names)), m_fields(m_names.size()) {}

    QString requireString(int index) const;
    std::optional<QString> optionalString(int index) const;
    double requireNumber(int index) const;
    std::optional<double> optionalNumber(int index) const;
    QUuid requireUuid(int index) const;

    // For the reader.
    Field* fieldNamed(std::string_view name);
    // The name the next key most likely has, the records of a file giving their keys in one
    // order, and its field, after which the next name is expected.
    std::string_view expectedName() const { return m_names[m_expected]; }
    Field* expectedField()
    {
        Field* field = &m_fields[m_expected];
        m_expected = (m_expected + 1) % m_names.size();
        return field;
    }
    void clear();

private:
    const Field& at(int index) const { return m_fields[size_t(index)]; }
    [[noreturn]] void fail(int index, const char* what) const;

    std::vector<std::string_view> m_names;
    std::vector<Field> m_fields;
    // Where the next key is looked for first.
    std::size_t m_expected = 0;
};

// Reads a JSON array of flat objects straight from the parser's events, with no document in
// between, handing each record's fields to `record`; it accepts what decodeArray over a parsed
// document would: any key order, unknown keys ignored whatever they hold, the last of a key given
// twice. Throws DecodeError. The scan reads only the plain form the stores write (see
// PlainJsonLexer), straight from the bytes, and returns false, having handed over some records or
// none, for anything else.
bool scanFlatRecords(const QByteArray& bytes, std::vector<std::string_view> names,
                     const std::function<void(const FlatFields&)>& record);
void parseFlatRecords(const QByteArray& bytes, std::vector<std::string_view> names,
                      const std::function<void(const FlatFields&)>& record);

// The records, built by `build` from each one's fields: a store file of thousands of records
// loads in a fraction of the time a document takes. `typicalRecordBytes`, what one record
// usually takes in the file, sizes the list once instead of growing it record by record.
template <typename Record>
QList<Record> decodeFlatRecords(const QByteArray& bytes, const std::vector<std::string_view>& names,
                                Record (*build)(const FlatFields&), qsizetype typicalRecordBytes)
{
    QList<Record> records;
    records.reserve(bytes.size() / typicalRecordBytes + 1);
    const auto append = [&](const FlatFields& fields) { records.append(build(fields)); };
    if (scanFlatRecords(bytes, names, append))
        return records;
    records.clear();
    parseFlatRecords(bytes, names, append);
    return records;
}

} // namespace karvel::json
