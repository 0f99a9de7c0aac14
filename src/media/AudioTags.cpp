/*
 * Reads title, artist, album and duration from an audio file through TagLib, opening it read-only
 * and only when the path names a regular file. Each text tag goes through tagText, which trims it
 * and drops blank ones. Tags that TagLib holds as Latin-1 are turned back into their bytes and
 * reread by decodeLatin1Tag: plain ASCII first, then strict UTF-8, then Shift_JIS kept only when
 * it yields Japanese script, else Latin-1.
 */
#include "media/AudioTags.h"

#include "shared/LocalPath.h"

#include <QStringDecoder>

#include <taglib/fileref.h>
#include <taglib/tfilestream.h>
#include <taglib/tag.h>

#include <algorithm>
#include <filesystem>

namespace karvel::media {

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
    // Stateless: no partial sequence is carried between calls, so each decode stands alone.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    // Any invalid sequence rejects the whole conversion, so the caller never gets text half filled
    // with replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> tagText(const TagLib::String& value)
{
    if (value.isEmpty())
        return std::nullopt;
    QString text;
    // Strings narrow enough for Latin-1 are rebuilt as raw bytes so they can be reread as UTF-8 or
    // Shift_JIS; wider strings are already Unicode and are taken as they are.
    if (value.isLatin1()) {
        const TagLib::ByteVector bytes = value.data(TagLib::String::Latin1);
        text = decodeLatin1Tag(QByteArray(bytes.data(), qsizetype(bytes.size())));
    } else {
        text = QString::fromStdWString(value.toWString());
    }
    // Trimming before the emptiness test makes whitespace-only tags absent as well.
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString decodeLatin1Tag(const QByteArray& bytes)
{
    // Pure ASCII reads the same in all three encodings, so it returns at once.
    const bool plainAscii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (plainAscii)
        return QString::fromLatin1(bytes);
    if (auto text = decodeDirect(bytes, "UTF-8"))
        return *text;
    // Shift_JIS accepts many byte runs that were meant as Latin-1, hence the script check before
    // trusting it.
    if (auto text = decodeDirect(bytes, "Shift_JIS"); text && holdsJapaneseScript(*text))
        return *text;
    return QString::fromLatin1(bytes);
}

std::optional<AudioTags> readAudioTags(const QString& path)
{
    // Never a FIFO, which would be waited on for ever; and read-only, as TagLib by itself opens
    // files for writing when it may.
    const QByteArray name = localBytesOfPath(path);
    // The error_code overload reports failure through `error` instead of throwing; a missing or
    // unreadable path then counts as not regular and gives nullopt.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(name.toStdString()), error))
        return std::nullopt;
    TagLib::FileStream stream(name.constData(), true);
    // `stream` is declared first, so it is destroyed after the FileRef that reads through it.
    const TagLib::FileRef file(&stream, true, TagLib::AudioProperties::Average);
    // A file without audio properties gives nullopt even when it carries tags.
    if (file.isNull() || !file.audioProperties())
        return std::nullopt;
    AudioTags tags;
    if (const TagLib::Tag* tag = file.tag()) {
        tags.title = tagText(tag->title());
        tags.artist = tagText(tag->artist());
        tags.album = tagText(tag->album());
    }
    // A negative length becomes zero; milliseconds become seconds, e.g. 183500 gives 183.5.
    tags.duration = std::max(0, file.audioProperties()->lengthInMilliseconds()) / 1000.0;
    return tags;
}

} // namespace karvel::media
