/*
 * Checks the LRC parser and the current-line lookup. parseLRC turns lyric text into timed lines
 * sorted by time. The parameterised table fixes the grammar case by case: which bracket tags count
 * as times, how text is trimmed, which characters end a line, and where number parsing overflows.
 * Further tests cover a line holding 100000 tags, the new id each line receives, and
 * currentLineID, which returns the id of the last line whose time has been reached.
 */
#include "library/LyricLine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace karvel {
namespace {

using Expected = std::vector<std::pair<double, QString>>;

// Reduces each line to its time and text, so a whole parse compares in one EXPECT_EQ. The id is
// left out because every parse makes new ids.
Expected timesAndTexts(const QList<LyricLine>& lines)
{
    Expected result;
    for (const LyricLine& line : lines)
        result.emplace_back(line.time, line.text);
    return result;
}

// The name becomes the test's suffix through the lambda closing the instantiation, so each name
// must be unique and a valid identifier.
struct ParseCase {
    const char* name;
    QString text;
    Expected expected;
};

class ParseLRC : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLRC, GivesTheTimedLinesInTimeOrder)
{
    EXPECT_EQ(timesAndTexts(parseLRC(GetParam().text)), GetParam().expected);
}

// U+3000 is built from its code point so the trimming case does not depend on how the source file
// is encoded.
const QString ideographicSpace = QString(QChar(0x3000));

// Worked times from the table: "[1:23.45]" gives 1 × 60 + 23.45 = 83.45. "[01::02]" drops the
// empty piece and gives 62. "[0:1e1]" gives 10. "[1:02:03]" has three pieces and gives no line.
// "[2e306:1.7e308]" gives 2e306 × 60 + 1.7e308, which overflows to infinity, so that line is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ParseLRC,
    testing::Values(
        ParseCase{"SortedByTime", "[00:10.00]A\n[00:05.00]B", {{5, "B"}, {10, "A"}}},
        ParseCase{"SeveralStampsGiveOneLineEach", "[00:10.00][00:40.00]Chorus", {{10, "Chorus"}, {40, "Chorus"}}},
        ParseCase{"InfoTagsAreIgnored", QStringLiteral("[ti:曲名]\n[00:01.00]Hello"), {{1, "Hello"}}},
        ParseCase{"InfoTagBeforeAStampIsConsumed", "[offset:+200][00:02.00]Hi", {{2, "Hi"}}},
        ParseCase{"BareStampAndUntaggedLineGiveNothing", "[00:01.00]\nHello", {}},
        ParseCase{"SpaceInsideTheTagIsNotATime", "[00:01.00 ]Hi", {}},
        ParseCase{"TextIsTrimmed", "[00:01.00]   Hi \t ", {{1, "Hi"}}},
        ParseCase{"IdeographicSpaceIsTrimmed", "[00:01.00]" + ideographicSpace + QStringLiteral("歌") + ideographicSpace,
                  {{1, QStringLiteral("歌")}}},
        ParseCase{"LaterTagsAreText", "[00:01.00]Hello [00:02.00]", {{1, "Hello [00:02.00]"}}},
        ParseCase{"UnclosedBracketStaysInText", "[00:01.00][abc", {{1, "[abc"}}},
        ParseCase{"LeadingSpaceHidesTheTags", " [00:01.00]Hi", {}},
        ParseCase{"ShortMinutes", "[1:23.45]x", {{83.45, "x"}}},
        ParseCase{"WholeSeconds", "[01:23]x", {{83, "x"}}},
        ParseCase{"CommaFraction", "[01:23,45]x", {{83.45, "x"}}},
        ParseCase{"ThreeDigitFraction", "[01:23.456]x", {{83.456, "x"}}},
        ParseCase{"HoursAreNotTimes", "[1:02:03]x", {}},
        ParseCase{"MissingMinutesIsNotATime", "[:12]x", {}},
        ParseCase{"EmptyPiecesAreDropped", "[01::02]x", {{62, "x"}}},
        ParseCase{"WordsAreNotNumbers", "[ar:x]y\n[inf:nan]z\n[0x1:2]w", {}},
        ParseCase{"ExponentIsANumber", "[0:1e1]x", {{10, "x"}}},
        ParseCase{"MinutesOverflowingToInfinityAreNoTime", "[1e308:00]x\n[00:02]y", {{2, "y"}}},
        ParseCase{"SecondsAtTheEdgeOfTheRangeAreATime", "[0:1e308]x", {{1e308, "x"}}},
        ParseCase{"SumOverflowingToInfinityIsNoTime", "[2e306:1.7e308]x", {}},
        ParseCase{"EqualTimesKeepFileOrder", "[00:05.00]first\n[00:05.00]second", {{5, "first"}, {5, "second"}}},
        ParseCase{"CarriageReturnLineFeed", "[00:01.00]A\r\n[00:02.00]B\r\n", {{1, "A"}, {2, "B"}}},
        ParseCase{"CarriageReturn", "[00:01.00]A\r[00:02.00]B", {{1, "A"}, {2, "B"}}},
        ParseCase{"VerticalTabAndFormFeed", "[00:01.00]A\v[00:02.00]B\f[00:03.00]C", {{1, "A"}, {2, "B"}, {3, "C"}}},
        ParseCase{"UnicodeLineBreaks",
                  QStringLiteral("[00:01.00]A") + QChar(0x0085) + "[00:02.00]B" + QChar(0x2028) + "[00:03.00]C" + QChar(0x2029)
                      + "[00:04.00]D",
                  {{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}}},
        ParseCase{"NoFinalNewlineAndEmptyLines", "\n\n[00:01.00]A\n\n", {{1, "A"}}},
        ParseCase{"EmptyText", "", {}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Every stamp is followed by an info tag, so the parser must consume tag after tag across 100000
// pairs. Minutes cycle through i % 60, and the lines come back sorted. The first line is therefore
// at 0 and the last at 59 × 60 = 3540 seconds, and each line carries the text after the final tag.
TEST(ParseLRCManyTags, EveryTagOfALongLineGivesALine)
{
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("[%1:00][ar:x]").arg(i % 60);
    text += QStringLiteral("歌");
    const QList<LyricLine> lines = parseLRC(text);
    ASSERT_EQ(lines.size(), 100000);
    EXPECT_EQ(lines.first().time, 0);
    EXPECT_EQ(lines.last().time, 59 * 60);
    EXPECT_EQ(lines.last().text, QStringLiteral("歌"));
}

// Parsing the same text twice must give different ids, both within one parse and across the two
// parses.
TEST(ParseLRCIdentity, EveryLineGetsItsOwnNewId)
{
    const QList<LyricLine> first = parseLRC("[00:10.00][00:40.00]Chorus");
    const QList<LyricLine> second = parseLRC("[00:10.00][00:40.00]Chorus");
    ASSERT_EQ(first.size(), 2);
    EXPECT_NE(first[0].id, first[1].id);
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_FALSE(first[0].id.isNull());
}

// expectedIndex indexes the lines parsed in the test body.
struct CurrentCase {
    const char* name;
    double time;
    int expectedIndex; // -1: no current line
};

class CurrentLine : public testing::TestWithParam<CurrentCase> {};

TEST_P(CurrentLine, IsTheLastLineWhoseTimeHasBeenReached)
{
    // Two lines share 10 s, so the 10.0 case shows that a tie resolves to the later line in the
    // file, index 2.
    const QList<LyricLine> lines = parseLRC("[00:05.00]A\n[00:10.00]B\n[00:10.00]C");
    const std::optional<QUuid> id = currentLineID(lines, GetParam().time);
    if (GetParam().expectedIndex < 0)
        EXPECT_FALSE(id.has_value());
    else
        EXPECT_EQ(id, lines[GetParam().expectedIndex].id);
}

INSTANTIATE_TEST_SUITE_P(Times, CurrentLine,
                         testing::Values(CurrentCase{"BeforeTheFirst", 4.9, -1}, CurrentCase{"OnTheFirst", 5.0, 0},
                                         CurrentCase{"BetweenLines", 9.99, 0},
                                         CurrentCase{"EqualTimesPickTheLaterInTheFile", 10.0, 2},
                                         CurrentCase{"AfterTheLast", 3600, 2}),
                         [](const testing::TestParamInfo<CurrentCase>& info) { return std::string(info.param.name); });

// An empty list gives nullopt at any time.
TEST(CurrentLineEmpty, NoLinesMeansNoCurrentLine)
{
    EXPECT_FALSE(currentLineID({}, 100).has_value());
}

} // namespace
} // namespace karvel
