#include "import/CollectionSong.h"

#include "library/FileServices.h"
#include "shared/LocalPath.h"

#include <QStringDecoder>

#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/tag.h>

namespace karvel {

namespace {

// Half-width katakana are left out: single Latin-1 letters such as "À" read as them.
bool holdsJapaneseScript(const QString& text)
{
    for (const QChar c : text) {
        const QChar::Script script = c.script();
        const bool halfWidth = c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F;
        if (script == QChar::Script_Hiragana || script == QChar::Script_Han || (script == QChar::Script_Katakana && !halfWidth))
            return true;
    }
    return false;
}

std::optional<QString> decodeDirect(const QByteArray& bytes, const char* encoding)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> tagText(const TagLib::String& value)
{
    if (value.isEmpty())
        return std::nullopt;
    QString text;
    if (value.isLatin1()) {
        const TagLib::ByteVector bytes = value.data(TagLib::String::Latin1);
        text = decodeLatin1Tag(QByteArray(bytes.data(), qsizetype(bytes.size())));
    } else {
        text = QString::fromStdWString(value.toWString());
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QVariantMap songToVariant(const CollectionSong& song)
{
    QVariantMap map{{QStringLiteral("path"), song.path},
                    {QStringLiteral("duration"), song.duration},
                    {QStringLiteral("isReadable"), song.isReadable}};
    const std::pair<QString, const std::optional<QString>*> fields[] = {
        {QStringLiteral("title"), &song.title}, {QStringLiteral("artist"), &song.artist}, {QStringLiteral("album"), &song.album}};
    for (const auto& [key, value] : fields) {
        if (*value)
            map.insert(key, **value);
    }
    return map;
}

CollectionSong songFromVariant(const QVariantMap& map)
{
    const auto optional = [&map](const QString& key) -> std::optional<QString> {
        const QVariant value = map.value(key);
        return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
    };
    return {map.value(QStringLiteral("path")).toString(), optional(QStringLiteral("title")), optional(QStringLiteral("artist")),
            optional(QStringLiteral("album")), map.value(QStringLiteral("duration")).toDouble(),
            map.value(QStringLiteral("isReadable"), true).toBool()};
}

QString decodeLatin1Tag(const QByteArray& bytes)
{
    const bool plainAscii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (plainAscii)
        return QString::fromLatin1(bytes);
    if (auto text = decodeDirect(bytes, "UTF-8"))
        return *text;
    if (auto text = decodeDirect(bytes, "Shift_JIS"); text && holdsJapaneseScript(*text))
        return *text;
    return QString::fromLatin1(bytes);
}

CollectionSong readCollectionSong(const QString& path)
{
    CollectionSong song;
    song.path = path;
    // Not a FIFO, which would be waited on for ever; and read-only, as TagLib by itself opens
    // files for writing when it may.
    if (files::fileKind(path) != files::FileKind::regular) {
        song.isReadable = false;
        return song;
    }
    const QByteArray name = localBytesOfPath(path);
    TagLib::FileStream stream(name.constData(), true);
    const TagLib::FileRef file(&stream, true, TagLib::AudioProperties::Average);
    if (file.isNull() || !file.audioProperties()) {
        song.isReadable = false;
        return song;
    }
    if (const TagLib::Tag* tag = file.tag()) {
        song.title = tagText(tag->title());
        song.artist = tagText(tag->artist());
        song.album = tagText(tag->album());
    }
    song.duration = std::max(0, file.audioProperties()->lengthInMilliseconds()) / 1000.0;
    return song;
}

} // namespace karvel
