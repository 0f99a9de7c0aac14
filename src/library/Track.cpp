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

// Builds tracks straight from the parser's events, with no document in between. It accepts
// exactly what decoding a parsed document would: any key order, unknown keys ignored
// whatever they hold, and of a key given twice the last value counts, as the document
// would keep it.
class TrackArrayReader : public nlohmann::json_sax<json::Value> {
public:
    QList<Track> takeTracks() { return std::move(m_tracks); }

    bool null() override { return scalar(Kind::null); }
    bool boolean(bool) override { return scalar(Kind::other); }
    bool number_integer(number_integer_t value) override { return number(double(value)); }
    bool number_unsigned(number_unsigned_t value) override { return number(double(value)); }
    bool number_float(number_float_t value, const string_t&) override { return number(value); }
    bool binary(binary_t&) override { return scalar(Kind::other); }

    bool string(string_t& value) override
    {
        // Swapped rather than moved: both buffers keep their room for the next value.
        if (m_depth == recordDepth && m_field)
            m_field->text.swap(value);
        return scalar(Kind::string);
    }

    bool start_object(std::size_t) override
    {
        if (m_depth < arrayDepth)
            throw json::DecodeError("array expected");
        if (m_depth == arrayDepth)
            m_fields.forEach([](Field& field) { field.kind = Kind::missing; });
        else
            scalar(Kind::other);
        ++m_depth;
        return true;
    }

    bool key(string_t& name) override
    {
        if (m_depth == recordDepth)
            m_field = fieldNamed(name);
        return true;
    }

    bool end_object() override
    {
        if (--m_depth == arrayDepth)
            m_tracks.append(record());
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (m_depth > arrayDepth)
            scalar(Kind::other);
        else if (m_depth == arrayDepth)
            throw json::DecodeError("expected an object");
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
        throw json::DecodeError(error.what());
    }

private:
    static constexpr int arrayDepth = 1;
    static constexpr int recordDepth = 2;

    enum class Kind { missing, null, string, number, other };
    struct Field {
        Kind kind = Kind::missing;
        std::string text;
        double number = 0;
    };
    struct Fields {
        Field id, title, artist, bookmarkData, duration, addedAt, lyricsLRC, modifiedAt, fileExtension, kind, fingerprint;

        template <typename Function>
        void forEach(Function function)
        {
            for (Field* field : {&id, &title, &artist, &bookmarkData, &duration, &addedAt, &lyricsLRC, &modifiedAt, &fileExtension, &kind, &fingerprint})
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
        track.fingerprint = optionalString(m_fields.fingerprint, "fingerprint");
        return track;
    }

    int m_depth = 0;
    Fields m_fields;
    Field* m_field = nullptr;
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
