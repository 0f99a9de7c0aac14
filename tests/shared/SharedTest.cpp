/*
 * Tests the small shared helpers. These are time formatting, locale-styled dates, strict UUID
 * parsing, lossless round trips of raw path bytes through QString, the JSON encoding and settings
 * kept across UserDefaults instances. Most tests are tables of cases checked in a loop, each
 * failure tagged with its input.
 */
#include "shared/DateText.h"
#include "shared/FormatTime.h"
#include "shared/Json.h"
#include "shared/LocalPath.h"
#include "shared/UserDefaults.h"
#include "shared/Uuid.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace karvel;

TEST(FormatTime, TruncatesAndRejectsNonFinite)
{
    // Seconds are cut, not rounded: 75.9 gives 1:15 and 59.999 gives 0:59. Minutes are not rolled
    // into hours, so 3725.5 gives 62:05. A negative value, NaN or infinity gives --:--.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},
        {75.9, "1:15"},
        {59.999, "0:59"},
        {3600, "60:00"},
        {3725.5, "62:05"},
        {-0.5, "--:--"},
        {-1, "--:--"},
        {std::numeric_limits<double>::quiet_NaN(), "--:--"},
        {std::numeric_limits<double>::infinity(), "--:--"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTime(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(DateText, AbbreviatedDateAndMinuteTimeInTheLocaleStyle)
{
    // One fixed moment is rendered under five locales. Its seconds must not appear in the
    // date-time text, and the US case uses the 12-hour clock, 22:08 becoming 10:08 PM.
    const QDateTime when(QDate(2026, 12, 14), QTime(22, 8, 16));
    const struct {
        QLocale locale;
        const char* date;
        const char* dateTime;
    } cases[] = {
        {QLocale(QLocale::Japanese, QLocale::Japan), "2026年12月14日", "2026年12月14日 22:08"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Dec 14, 2026", "Dec 14, 2026 10:08 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "14 Dec 2026", "14 Dec 2026 22:08"},
        {QLocale::c(), "14 Dec 2026", "14 Dec 2026 22:08"},
        {QLocale(QLocale::German, QLocale::Germany), "14. Dez. 2026", "14. Dez. 2026 22:08"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(abbreviatedDate(when.date(), c.locale), QString::fromUtf8(c.date)) << c.locale.name().toStdString();
        EXPECT_EQ(abbreviatedDateTime(when, c.locale), QString::fromUtf8(c.dateTime)) << c.locale.name().toStdString();
    }
}

TEST(Uuid, ParsesOnlyCanonicalTextInEitherCase)
{
    // Lower-case input parses, and uuidText writes it back in upper case.
    const auto id = parseUuid(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    ASSERT_TRUE(id);
    EXPECT_EQ(uuidText(*id), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(parseUuid(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301")), id);
    EXPECT_EQ(parseUuid(QStringLiteral("3f2504E0-4F89-11d3-9A0c-0305e82C3301")), id);
    // The string_view overload is checked as well, on input holding every hex digit and letter in
    // both cases.
    const auto every = parseUuid(std::string_view("01234567-89AB-CDEF-abcd-ef0123456789"));
    ASSERT_TRUE(every);
    EXPECT_EQ(uuidText(*every), QStringLiteral("01234567-89AB-CDEF-ABCD-EF0123456789"));

    // The rejected inputs are empty, braced, undashed, a non-hex digit, one character too many and
    // a wrong separator. The rest are the ASCII neighbours of the ranges ('/', ':', '@', '`', 'G',
    // 'g'), DEL and non-ASCII bytes, so a range check off by one fails.
    for (const char* bad : {"", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}", "3F2504E04F8911D39A0C0305E82C3301",
                            "3F2504E0-4F89-11D3-9A0C-0305E82C330G", "3F2504E0-4F89-11D3-9A0C-0305E82C33011",
                            "3F2504E0_4F89-11D3-9A0C-0305E82C3301",
                            // Neighbours of the digits and letters, in each group of digits.
                            "3F2504E/-4F89-11D3-9A0C-0305E82C3301", "3F2504E0-4F:9-11D3-9A0C-0305E82C3301",
                            "3F2504E0-4F89-11@3-9A0C-0305E82C3301", "3F2504E0-4F89-11D3-9A`C-0305E82C3301",
                            "3F2504E0-4F89-11D3-9A0C-0305E82C33g1", "G3F2504E-4F89-11D3-9A0C-0305E82C3301",
                            "3F2504E0-4F89-11D3-9A0C-0305E82C33\x7f" "1", "3F2504E0-4F89-11D3-9A0C-0305E82C33\xc3\xa9",
                            "3F2504E0-4F89-11D3-9A0C-0305E82C330\xb1"}) {
        // Both overloads must reject every bad input.
        EXPECT_FALSE(parseUuid(QString::fromUtf8(bad))) << bad;
        EXPECT_FALSE(parseUuid(std::string_view(bad))) << bad;
    }
}

TEST(LocalPath, EveryNameReadsBackToItsOwnBytes)
{
    // Each byte string must map to a QString and back to exactly the same bytes. Valid UTF-8 must
    // decode as plain UTF-8. Invalid input must still return unchanged and never hold U+FFFD,
    // which would no longer say which bytes were there.
    const struct {
        QByteArray bytes;
        bool validUtf8;
    } cases[] = {
        {"/music/plain.mp3", true},
        {"/music/朝の歌.flac", true},
        {"/music/😀.wav", true},
        {"/music/caf\xe9.mp3", false},            // Latin-1
        {"/music/\x89\xb9\x8a\x79.mp3", false},    // Shift-JIS
        {"/music/\xed\xb2\x80.mp3", false},        // an escape's own UTF-8 form is no valid UTF-8
        {"/music/\xc0\xaf.mp3", false},            // overlong
        {"/music/cut\xe3\x81", false},             // a sequence cut short at the end
        {"/music/\xf4\x90\x80\x80.mp3", false},    // past U+10FFFF
        {"\xff", false},
        {"", true},
    };
    for (const auto& c : cases) {
        const QString text = pathFromLocalBytes(c.bytes);
        EXPECT_EQ(localBytesOfPath(text), c.bytes) << c.bytes.toHex().constData();
        if (c.validUtf8)
            EXPECT_EQ(text, QString::fromUtf8(c.bytes));
        else
            EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << c.bytes.toHex().constData();
    }
    // Two names that differ only in one invalid byte must stay distinct strings, or they would
    // collide on the way back.
    EXPECT_NE(pathFromLocalBytes("a\xfe"), pathFromLocalBytes("a\xff"));
}

TEST(Json, EscapesSlashesAndWritesWholeNumbersWithoutFraction)
{
    json::Ordered object = json::Ordered::object();
    object["path"] = "a/b/</c>";
    object["whole"] = json::number(180.0);
    object["fraction"] = json::number(0.5);
    object["big"] = json::number(787654321.25);
    object["text"] = "日本語";
    EXPECT_EQ(json::encode(object).toStdString(),
              R"({"path":"a\/b\/<\/c>","whole":180,"fraction":0.5,"big":787654321.25,"text":"日本語"})");
}

TEST(Json, EscapedSlashesReadBack)
{
    // An escaped slash decodes back to a plain slash, and malformed input throws
    // json::DecodeError.
    const auto value = json::parse(QByteArrayLiteral(R"({"p":"x\/y"})"));
    EXPECT_EQ(json::requireString(value, "p"), QStringLiteral("x/y"));
    EXPECT_THROW(json::parse(QByteArrayLiteral("{")), json::DecodeError);
}

TEST(UserDefaults, KeepsDottedKeysAcrossInstances)
{
    const QString path = test::TestEnvironment::instance().makeFolder(QStringLiteral("defaults")) + QStringLiteral("/karvel.conf");
    {
        // This instance is destroyed at the end of the block, so its values must already be stored
        // for reopened to see them.
        UserDefaults defaults(path);
        // A key never set reads as false.
        EXPECT_FALSE(defaults.boolValue(QStringLiteral("proToolsExpanded")));
        defaults.setValue(QStringLiteral("proToolsExpanded"), true);
        // The dotted key must read back under the same name after reopening.
        defaults.setValue(QStringLiteral("cloudSync.lastPushedAt"), 1234.5);
    }
    UserDefaults reopened(path);
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("proToolsExpanded")));
    EXPECT_DOUBLE_EQ(reopened.doubleValue(QStringLiteral("cloudSync.lastPushedAt")), 1234.5);
    EXPECT_TRUE(reopened.contains(QStringLiteral("cloudSync.lastPushedAt")));
    reopened.remove(QStringLiteral("proToolsExpanded"));
    // A fresh instance must see the removal, so remove is stored as well.
    EXPECT_FALSE(UserDefaults(path).contains(QStringLiteral("proToolsExpanded")));
}
