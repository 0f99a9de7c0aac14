/*
 * Checks readLyricsFile against files written byte for byte. The same lyrics, stored as UTF-8 or
 * UTF-16 in either byte order, with or without a byte-order mark, must read back as the identical
 * string. NUL characters are removed, and bytes that are not valid UTF-8 make the read throw
 * Error.
 */
#include "TestEnvironment.h"
#include "library/LyricsFile.h"
#include "shared/Error.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace karvel;

namespace {

// With WriteBom the encoder puts the byte-order mark for the chosen encoding before the text.
QByteArray encoded(const QString& text, QStringEncoder::Encoding encoding, bool byteOrderMark)
{
    QStringEncoder encoder(encoding, byteOrderMark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return encoder.encode(text);
}

} // namespace

// Lyrics saved as "Unicode" by Windows tools are UTF-16, often without a byte-order mark: read as
// such, never as UTF-8 full of U+0000.
TEST(LyricsFile, ReadsUtf8AndUtf16WithOrWithoutAByteOrderMark)
{
    const QString lyrics = QStringLiteral("[00:01.00]春の歌\n[00:05.50]一丁目\n");
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("lyrics-files"));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf8.lrc", lyrics.toUtf8()},
        {"utf8-bom.lrc", "\xEF\xBB\xBF" + lyrics.toUtf8()},
        {"utf16le.lrc", encoded(lyrics, QStringEncoder::Utf16LE, false)},
        {"utf16be.lrc", encoded(lyrics, QStringEncoder::Utf16BE, false)},
        {"utf16le-bom.lrc", encoded(lyrics, QStringEncoder::Utf16LE, true)},
        {"utf16be-bom.lrc", encoded(lyrics, QStringEncoder::Utf16BE, true)},
    };
    // Each variant goes into its own file in the same folder, and a failing case reports the file
    // name.
    for (const auto& entry : cases) {
        const QString path = test::writeFile(folder + QLatin1Char('/') + QString::fromLatin1(entry.name), entry.bytes);
        EXPECT_EQ(readLyricsFile(path), lyrics) << entry.name;
    }
}

TEST(LyricsFile, DropsNulAndRefusesWhatIsNotText)
{
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("lyrics-nul"));
    // The explicit length of 14 keeps the embedded NUL. QByteArray built from a bare char pointer
    // would stop at the NUL.
    const QString withNul = test::writeFile(folder + QStringLiteral("/nul.lrc"), QByteArray("[00:01.00]a\0b\n", 14));
    EXPECT_EQ(readLyricsFile(withNul), QStringLiteral("[00:01.00]ab\n"));
    // 0x82 cannot begin a UTF-8 sequence, so the read must throw rather than return garbled text.
    const QString shiftJis = test::writeFile(folder + QStringLiteral("/sjis.lrc"), QByteArray("[00:01.00]\x82\xa0\n"));
    EXPECT_THROW(readLyricsFile(shiftJis), Error);
}
