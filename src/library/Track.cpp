#include "library/Track.h"

#include "shared/FileServices.h"
#include "shared/PlainJsonScanner.h"
#include "shared/Uuid.h"

#include <cmath>

namespace karvel {

QString mediaKindText(MediaKind kind)
{
    return kind == MediaKind::video ? QStringLiteral("video") : QStringLiteral("audio");
}

size_t qHash(const Track& track, size_t seed)
{
    const auto optionalHash = [](const auto& value) { return value ? ::qHash(*value) : size_t(0x9e3779b9); };
    return qHashMulti(seed, track.id, track.title, optionalHash(track.artist), optionalHash(track.bookmarkData),
                      track.duration, track.addedAt.referenceSeconds, optionalHash(track.lyricsLRC),
                      track.modifiedAt.referenceSeconds, optionalHash(track.fileExtension), int(track.kind),
                      optionalHash(track.fingerprint));
}

bool hasCurrentAnalysis(const Track& track, const AnalysedAudio& audio)
{
    // The file keeps the duration to the millisecond.
    return track.analysis && track.analysis->audio.bytes == audio.bytes
        && std::abs(track.analysis->audio.duration - audio.duration) <= 0.0005
        && track.analysis->meter == track.meter.value_or(TrackMeter::fourFour);
}

json::Ordered encodeTrack(const Track& track)
{
    const auto finiteOrZero = [](double value) { return std::isfinite(value) ? value : 0.0; };
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(track.id));
    object["title"] = json::utf8(track.title);
    if (track.artist)
        object["artist"] = json::utf8(*track.artist);
    if (track.bookmarkData)
        object["bookmarkData"] = track.bookmarkData->toBase64().toStdString();
    object["duration"] = json::number(finiteOrZero(track.duration));
    object["addedAt"] = json::number(finiteOrZero(track.addedAt.referenceSeconds));
    if (track.lyricsLRC)
        object["lyricsLRC"] = json::utf8(*track.lyricsLRC);
    object["modifiedAt"] = json::number(finiteOrZero(track.modifiedAt.referenceSeconds));
    if (track.fileExtension)
        object["fileExtension"] = json::utf8(*track.fileExtension);
    object["kind"] = json::utf8(mediaKindText(track.kind));
    if (track.meter)
        object["meter"] = json::utf8(meterText(*track.meter));
    if (track.analysis)
        object["analysis"] = encodeTrackAnalysis(*track.analysis);
    if (track.fingerprint)
        object["fingerprint"] = json::utf8(*track.fingerprint);
    return object;
}

namespace {

std::optional<QByteArray> decodeBase64(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw json::DecodeError("bookmarkData: invalid Base64");
    return *decoded;
}

MediaKind decodeKind(const std::optional<QString>& text)
{
    if (!text || *text == QLatin1String("audio"))
        return MediaKind::audio;
    if (*text == QLatin1String("video"))
        return MediaKind::video;
    throw json::DecodeError("kind: unknown value");
}

std::optional<TrackMeter> decodeMeter(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const auto meter = meterFromText(*text);
    if (!meter)
        throw json::DecodeError("meter: 4/4, 3/4 or 6/8 expected");
    return meter;
}

// Builds one nested value from the parser's events, for the fields that hold one.
class NestedValue {
public:
    bool isOpen() const { return !m_open.empty(); }
    void start()
    {
        m_root = json::Value::object();
        m_open.assign(1, &m_root);
    }
    json::Value take() { return std::move(m_root); }

    void key(const std::string& name) { m_key = name; }
    void scalar(json::Value value) { place(std::move(value)); }
    void open(json::Value container) { m_open.push_back(&place(std::move(container))); }
    void close() { m_open.pop_back(); }

private:
    json::Value& place(json::Value value)
    {
        json::Value& parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return parent.back();
        }
        return parent[m_key] = std::move(value);
    }

    json::Value m_root;
    std::vector<json::Value*> m_open;
    std::string m_key;
};

// Builds tracks straight from the parser's events, with no document in between. It accepts
// exactly what decoding a parsed document would: any key order, unknown keys ignored
// whatever they hold, and of a key given twice the last value counts, as the document
// would keep it.
class TrackArrayReader : public nlohmann::json_sax<json::Value> {
public:
    QList<Track> takeTracks() { return std::move(m_tracks); }

    bool null() override { return m_nested.isOpen() ? nested(nullptr) : scalar(Kind::null); }
    bool boolean(bool value) override { return m_nested.isOpen() ? nested(value) : scalar(Kind::other); }
    bool number_integer(number_integer_t value) override { return m_nested.isOpen() ? nested(value) : number(double(value)); }
    bool number_unsigned(number_unsigned_t value) override { return m_nested.isOpen() ? nested(value) : number(double(value)); }
    bool number_float(number_float_t value, const string_t&) override { return m_nested.isOpen() ? nested(value) : number(value); }
    bool binary(binary_t&) override { return m_nested.isOpen() ? nested(nullptr) : scalar(Kind::other); }

    bool string(string_t& value) override
    {
        if (m_nested.isOpen())
            return nested(value);
        // Swapped rather than moved: both buffers keep their room for the next value.
        if (m_depth == recordDepth && m_field)
            m_field->text.swap(value);
        return scalar(Kind::string);
    }

    bool start_object(std::size_t) override
    {
        if (m_depth < arrayDepth)
            throw json::DecodeError("array expected");
        if (m_nested.isOpen())
            m_nested.open(json::Value::object());
        else if (m_depth == arrayDepth)
            m_fields.forEach([](Field& field) { field.kind = Kind::missing; });
        else if (m_depth == recordDepth && m_field == &m_fields.analysis)
            openNested();
        else
            scalar(Kind::other);
        ++m_depth;
        return true;
    }

    bool key(string_t& name) override
    {
        if (m_nested.isOpen())
            m_nested.key(name);
        else if (m_depth == recordDepth)
            m_field = fieldNamed(name);
        return true;
    }

    bool end_object() override
    {
        if (m_nested.isOpen()) {
            m_nested.close();
            if (!m_nested.isOpen())
                m_field->value = m_nested.take();
        }
        if (--m_depth == arrayDepth)
            m_tracks.append(record());
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (m_nested.isOpen())
            m_nested.open(json::Value::array());
        else if (m_depth > arrayDepth)
            scalar(Kind::other);
        else if (m_depth == arrayDepth)
            throw json::DecodeError("expected an object");
        ++m_depth;
        return true;
    }

    bool end_array() override
    {
        if (m_nested.isOpen())
            m_nested.close();
        --m_depth;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        throw json::DecodeError(error.what());
    }

private:
    static constexpr int arrayDepth = 1;
    static constexpr int recordDepth = 2;

    enum class Kind { missing, null, string, number, object, other };
    struct Field {
        Kind kind = Kind::missing;
        std::string text;
        double number = 0;
        json::Value value; // of a field holding an object
    };
    struct Fields {
        Field id, title, artist, bookmarkData, duration, addedAt, lyricsLRC, modifiedAt, fileExtension, kind;
        Field meter, analysis, fingerprint;

        template <typename Function>
        void forEach(Function function)
        {
            for (Field* field : {&id, &title, &artist, &bookmarkData, &duration, &addedAt, &lyricsLRC, &modifiedAt, &fileExtension, &kind, &fingerprint})
                function(*field);
            for (Field* field : {&meter, &analysis})
                function(*field);
        }
    };

    Field* fieldNamed(const std::string& name)
    {
        static constexpr std::pair<std::string_view, Field Fields::*> fields[] = {
            {"id", &Fields::id}, {"title", &Fields::title}, {"artist", &Fields::artist},
            {"bookmarkData", &Fields::bookmarkData}, {"duration", &Fields::duration}, {"addedAt", &Fields::addedAt},
            {"lyricsLRC", &Fields::lyricsLRC}, {"modifiedAt", &Fields::modifiedAt},
            {"fileExtension", &Fields::fileExtension}, {"kind", &Fields::kind},
            {"meter", &Fields::meter}, {"analysis", &Fields::analysis},
            {"fingerprint", &Fields::fingerprint},
        };
        for (const auto& [fieldName, member] : fields) {
            if (name == fieldName)
                return &(m_fields.*member);
        }
        return nullptr;
    }

    // A value at the record's level belongs to the key before it; inside a nested value
    // it is skipped.
    bool scalar(Kind kind)
    {
        if (m_depth < arrayDepth)
            throw json::DecodeError("array expected");
        if (m_depth == arrayDepth)
            throw json::DecodeError("expected an object");
        if (m_depth == recordDepth && m_field)
            m_field->kind = kind;
        return true;
    }

    // The analysis's object is built whole and decoded when its record ends.
    void openNested()
    {
        scalar(Kind::object);
        m_nested.start();
    }

    template <typename T>
    bool nested(T&& value)
    {
        m_nested.scalar(json::Value(std::forward<T>(value)));
        return true;
    }

    bool number(double value)
    {
        if (m_depth == recordDepth && m_field)
            m_field->number = value;
        return scalar(Kind::number);
    }

    static QString requireString(const Field& field, const char* key)
    {
        if (field.kind != Kind::string)
            throw json::DecodeError(std::string(key) + ": string required");
        return QString::fromStdString(field.text);
    }

    static std::optional<QString> optionalString(const Field& field, const char* key)
    {
        if (field.kind == Kind::missing || field.kind == Kind::null)
            return std::nullopt;
        return requireString(field, key);
    }

    static std::optional<double> optionalNumber(const Field& field, const char* key)
    {
        if (field.kind == Kind::missing || field.kind == Kind::null)
            return std::nullopt;
        if (field.kind != Kind::number)
            throw json::DecodeError(std::string(key) + ": number expected");
        return field.number;
    }

    static std::optional<TrackAnalysis> optionalAnalysis(const Field& field)
    {
        if (field.kind == Kind::missing || field.kind == Kind::null)
            return std::nullopt;
        if (field.kind != Kind::object)
            throw json::DecodeError("analysis: object expected");
        return decodeTrackAnalysis(field.value);
    }

    static double requireNumber(const Field& field, const char* key)
    {
        const auto value = optionalNumber(field, key);
        if (!value)
            throw json::DecodeError(std::string(key) + ": number required");
        return *value;
    }

    Track record() const
    {
        if (m_fields.id.kind != Kind::string)
            throw json::DecodeError("id: UUID string expected");
        const auto id = parseUuid(std::string_view(m_fields.id.text));
        if (!id)
            throw json::DecodeError("id: malformed UUID");
        Track track;
        track.id = *id;
        track.title = requireString(m_fields.title, "title");
        track.artist = optionalString(m_fields.artist, "artist");
        track.bookmarkData = decodeBase64(optionalString(m_fields.bookmarkData, "bookmarkData"));
        track.duration = requireNumber(m_fields.duration, "duration");
        track.addedAt = {requireNumber(m_fields.addedAt, "addedAt")};
        track.lyricsLRC = optionalString(m_fields.lyricsLRC, "lyricsLRC");
        track.modifiedAt = {optionalNumber(m_fields.modifiedAt, "modifiedAt").value_or(track.addedAt.referenceSeconds)};
        track.fileExtension = optionalString(m_fields.fileExtension, "fileExtension");
        track.kind = decodeKind(optionalString(m_fields.kind, "kind"));
        track.meter = decodeMeter(optionalString(m_fields.meter, "meter"));
        track.analysis = optionalAnalysis(m_fields.analysis);
        track.fingerprint = optionalString(m_fields.fingerprint, "fingerprint");
        return track;
    }

    int m_depth = 0;
    Fields m_fields;
    Field* m_field = nullptr;
    NestedValue m_nested;
    QList<Track> m_tracks;
};

} // namespace

QList<Track> decodeTracks(const QByteArray& bytes)
{
    // A large library loads in a fraction of the time when the plain scanner can read it.
    {
        TrackArrayReader reader;
        if (json::scanPlainJson(bytes, reader))
            return reader.takeTracks();
    }
    TrackArrayReader reader;
    if (!json::Value::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &reader))
        throw json::DecodeError("not a JSON array of tracks");
    return reader.takeTracks();
}

LibraryError::LibraryError(Case which)
    : Error(QStringLiteral("この曲の音源はまだこの端末にありません。同期サーバーとの同期が終わるのを待つか、曲を取り込み直してください。"))
    , m_case(which)
{
}

QString resolveMediaURL(const Track& track)
{
    if (!track.bookmarkData)
        throw LibraryError(LibraryError::audioNotDownloaded);
    return files::resolveBookmark(*track.bookmarkData);
}

std::optional<QString> existingMediaFile(const Track& track)
{
    QString path;
    try {
        path = resolveMediaURL(track);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!files::fileExists(path))
        return std::nullopt;
    return path;
}

} // namespace karvel
