/*
 * Checks TrackSearch: the query is split into words, and a track matches only when each word
 * appears within its title, its artist or its lyric text. Matching ignores case and character
 * width. filter keeps the matching tracks in the order given.
 */
#include "ui/library/TrackSearch.h"

#include "shared/Uuid.h"

#include <gtest/gtest.h>

namespace karvel {
namespace {

Track song(const char* title, std::optional<const char*> artist, std::optional<const char*> lyrics)
{
    Track track;
    track.id = makeUuid();
    track.title = QString::fromUtf8(title);
    if (artist)
        track.artist = QString::fromUtf8(*artist);
    if (lyrics)
        track.lyricsLRC = QString::fromUtf8(*lyrics);
    return track;
}

// The lyrics carry LRC time tags and an [ar:] tag, yet queries for those find nothing, so only the
// sung text is searched.
const Track staircase = song("階段のうた", "テスト歌手", "[00:01.00]のぼる朝の光\n[00:05.50]Hello World\n[ar:Someone Else]");
// The title mixes a full-width Ｍ with ASCII letters, so "blue moon" must match across widths.
const Track plain = song("Blue Ｍoon", std::nullopt, std::nullopt);

struct Query {
    const char* text;
    bool findsStaircase;
    bool findsPlain;
};

class TrackSearchTest : public testing::TestWithParam<Query> {};

TEST_P(TrackSearchTest, EveryWordMustAppearInTitleArtistOrLyrics)
{
    const Query& q = GetParam();
    const TrackSearch search(QString::fromUtf8(q.text));
    EXPECT_EQ(search.matches(staircase), q.findsStaircase) << q.text;
    EXPECT_EQ(search.matches(plain), q.findsPlain) << q.text;
}

INSTANTIATE_TEST_SUITE_P(Queries, TrackSearchTest,
    testing::Values(
        Query{"", true, true},
        Query{"   ", true, true},
        Query{"階段", true, false},
        Query{"テスト歌手", true, false},
        Query{"朝の光", true, false},
        Query{"hello", true, false},
        Query{"ＨＥＬＬＯ", true, false},
        Query{"blue moon", false, true},
        Query{"moon blue", false, true},
        Query{"ｂｌｕｅ", false, true},
        Query{"階段 world", true, false},
        Query{"階段 moon", false, false},
        Query{"00:01", false, false},
        Query{"someone", false, false},
        Query{"うたテスト", false, false},
        Query{"歌手朝", false, false}));

TEST(TrackSearch, FilterKeepsLibraryOrder)
{
    const Track third = song("Blue Sky", "Moon Band", std::nullopt);
    // "moon" matches plain's title and third's artist but not staircase, and the result keeps the
    // input order.
    const QList<Track> kept = TrackSearch(QStringLiteral("moon")).filter({plain, staircase, third});
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, plain.id);
    EXPECT_EQ(kept[1].id, third.id);
}

} // namespace
} // namespace karvel
