/*
 * Checks the JSON form of Track and loading it through Library. encodeTrack builds an ordered
 * object, and json::encode writes it with a fixed key order and slashes escaped. decodeTracks
 * reads an array of such records and throws json::DecodeError if any record or the array itself is
 * malformed. Library, built on a folder, loads library.json from that folder. A file that fails to
 * decode gives an empty library, and the original is kept aside next to it.
 */
#include "library/Library.h"
#include "library/Track.h"
#include "shared/Uuid.h"

#include "TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace karvel;
using test::TestEnvironment;

namespace {

// Written in upper case. The lower-case id in ReadsDefaultsAndTolerantForms must come back as this
// exact text.
const char* const kId = "0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345";

// Sets every field that existed before analysis. The '/' in title and artist tests slash escaping.
// The bookmark bytes 0xff 0xfe 0x2f encode in base64 as "//4v", so escaping applies inside base64
// too.
Track fullTrack()
{
    Track track;
    track.id = *parseUuid(QString::fromLatin1(kId));
    track.title = QStringLiteral("AC/DC 曲");
    track.artist = QStringLiteral("Band/Name");
    track.bookmarkData = QByteArray("\xff\xfe/bookmark", 11);
    track.duration = 183.25;
    // The .5 shows that non-integral times are written with their fraction, while 700000100 below
    // is written without one.
    track.addedAt = {700000000.5};
    track.lyricsLRC = QStringLiteral("[00:01.00]歌\n");
    track.modifiedAt = {700000100};
    track.fileExtension = QStringLiteral("mp3");
    track.kind = MediaKind::video;
    return track;
}

// The true flag in the aggregate corresponds to "keyMode":"minor" in the text expected by
// RoundTripsTheAnalysisAfterTheOlderKeys.
Track analysedTrack()
{
    Track track = fullTrack();
    track.meter = TrackMeter::threeFour;
    track.analysis = TrackAnalysis{120.5, {0.5, 1.0, 1.5, 2.0}, {0, 3}, 3, true, -12.25, TrackMeter::threeFour, {123456, 183.25}};
    return track;
}

// One record, read the way a library file is.
Track decodeOne(const QByteArray& record)
{
    // decodeTracks reads only whole arrays, so the record is wrapped in brackets. A wrong count
    // throws logic_error rather than DecodeError, so a test expecting DecodeError cannot pass
    // through this check.
    const QList<Track> tracks = decodeTracks('[' + record + ']');
    if (tracks.size() != 1)
        throw std::logic_error("one record expected");
    return tracks.first();
}

// Writing library.json before constructing Library means the constructor loads these exact bytes.
QList<Track> loadLibraryFile(const QString& folder, const QByteArray& bytes)
{
    test::writeFile(folder + QStringLiteral("/library.json"), bytes);
    return Library(folder).tracks();
}

} // namespace

TEST(TrackJson, WritesKeysInOrderWithEscapedSlashes)
{
    const QByteArray expected = QByteArrayLiteral(
        R"({"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"AC\/DC 曲","artist":"Band\/Name",)"
        R"("bookmarkData":"\/\/4vYm9va21hcms=","duration":183.25,"addedAt":700000000.5,)"
        R"("lyricsLRC":"[00:01.00]歌\n","modifiedAt":700000100,"fileExtension":"mp3","kind":"video"})");
    EXPECT_EQ(json::encode(encodeTrack(fullTrack())), expected);
}

// Optionals that are reset leave their keys out entirely instead of writing null.
TEST(TrackJson, AbsentOptionalsLeaveExactlySixKeys)
{
    Track track = fullTrack();
    track.artist.reset();
    track.bookmarkData.reset();
    track.lyricsLRC.reset();
    track.fileExtension.reset();
    const auto object = encodeTrack(track);
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "duration", "addedAt", "modifiedAt", "kind"}));
}

// A fingerprint follows kind as the last key and round-trips. Without a fingerprint, decoding
// gives an empty optional.
TEST(TrackJson, AFingerprintIsWrittenLastAndReadBack)
{
    Track track = fullTrack();
    track.fingerprint = QStringLiteral("1.AQAAA.AAB_");
    const QByteArray written = json::encode(encodeTrack(track));
    EXPECT_TRUE(written.endsWith(R"("kind":"video","fingerprint":"1.AQAAA.AAB_"})")) << written.toStdString();
    EXPECT_EQ(decodeOne(written), track);
    EXPECT_FALSE(decodeOne(json::encode(encodeTrack(fullTrack()))).fingerprint);
}

TEST(TrackJson, RoundTripsEveryField)
{
    const Track track = fullTrack();
    EXPECT_EQ(decodeOne(json::encode(encodeTrack(track))), track);
}

// meter and analysis come after kind. Beats 1.0 and 2.0 are written as 1 and 2, and "3/4" is
// escaped like any slash.
TEST(TrackJson, RoundTripsTheAnalysisAfterTheOlderKeys)
{
    const Track track = analysedTrack();
    const QByteArray text = json::encode(encodeTrack(track));
    EXPECT_TRUE(text.contains(R"("kind":"video","meter":"3\/4","analysis":{"bpm":120.5,"beats":[0.5,1,1.5,2],)"
                              R"("downbeats":[0,3],"keyTonic":3,"keyMode":"minor","tuningCents":-12.25,"meter":"3\/4",)"
                              R"("audioBytes":123456,"audioDuration":183.25}})"))
        << text.toStdString();
    EXPECT_EQ(decodeOne(text), track);
    // The same record through the full parser (an escape the fast scanner leaves to it).
    QByteArray escaped = text;
    escaped.replace("\"title\"", "\"ti\\u0074le\"");
    EXPECT_EQ(decodeOne(escaped), track);
}

TEST(TrackJson, MalformedAnalysesFail)
{
    // The record is left open, so each case appends its own tail and the closing brace.
    const QByteArray record = QByteArrayLiteral(R"({"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"t","duration":1,"addedAt":5,)");
    // A valid analysis body. Each bad case below changes one thing in it or replaces the analysis.
    const QByteArray good = R"("bpm":90,"beats":[1,2],"downbeats":[0],"keyTonic":0,"keyMode":"major","tuningCents":0,"meter":"4\/4","audioBytes":1,"audioDuration":1)";
    EXPECT_NO_THROW(decodeOne(record + R"("analysis":{)" + good + "}}"));
    // Each case must fail: an analysis that is a string or an array, a top-level meter of "5/4",
    // an analysis with only bpm, beats out of order, a downbeat of 2 when beats has two entries, a
    // keyTonic of 12, and an unknown keyMode.
    const QByteArray bad[] = {
        R"("analysis":"x")",
        R"("analysis":[])",
        R"("meter":"5\/4")",
        R"("analysis":{"bpm":90}})",
        R"("analysis":{)" + QByteArray(good).replace(R"("beats":[1,2])", R"("beats":[2,1])") + "}",
        R"("analysis":{)" + QByteArray(good).replace(R"("downbeats":[0])", R"("downbeats":[2])") + "}",
        R"("analysis":{)" + QByteArray(good).replace(R"("keyTonic":0)", R"("keyTonic":12)") + "}",
        R"("analysis":{)" + QByteArray(good).replace(R"("keyMode":"major")", R"("keyMode":"dorian")") + "}",
    };
    for (const QByteArray& text : bad)
        EXPECT_THROW(decodeOne(record + text + "}"), json::DecodeError) << text.toStdString();
}

TEST(TrackJson, ReadsDefaultsAndTolerantForms)
{
    const auto decode = [](const char* text) { return decodeOne(QByteArray(text)); };
    // Key order is free, the id may be lower case, and the unknown "extra" array is skipped.
    // modifiedAt falls back to addedAt (5), and kind falls back to audio.
    const Track minimal = decode(R"({"title":"t","id":"0a1b2c3d-4e5f-4061-8a9b-abcdef012345","duration":1,"addedAt":5,"extra":[1,2]})");
    EXPECT_EQ(uuidText(minimal.id), QString::fromLatin1(kId));
    EXPECT_EQ(minimal.modifiedAt.referenceSeconds, 5);
    EXPECT_EQ(minimal.kind, MediaKind::audio);

    // Null in an optional key counts as absent, so modifiedAt again falls back to addedAt.
    const Track nulls = decode(R"({"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"t","artist":null,"bookmarkData":null,)"
                               R"("duration":1,"addedAt":5,"modifiedAt":null,"kind":null})");
    EXPECT_FALSE(nulls.artist);
    EXPECT_FALSE(nulls.bookmarkData);
    EXPECT_EQ(nulls.modifiedAt.referenceSeconds, 5);

    // The fallback modifiedAt is written out explicitly as 5 when the track is encoded.
    const auto written = encodeTrack(minimal);
    EXPECT_EQ(written.at("modifiedAt"), 5);
}

TEST(TrackJson, MalformedRecordsFail)
{
    // Besides the cases marked, "@@" is not valid base64 for bookmarkData, and [1] holds an
    // element that is not an object.
    const char* const bad[] = {
        R"({"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","duration":1,"addedAt":5})",                       // no title
        R"({"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":null,"duration":1,"addedAt":5})",          // null required
        R"({"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"t","duration":"1","addedAt":5})",         // wrong type
        R"({"id":"not-a-uuid","title":"t","duration":1,"addedAt":5})",                                      // bad id
        R"({"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"t","duration":1,"addedAt":5,"kind":"x"})", // unknown kind
        R"({"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"t","duration":1,"addedAt":5,"bookmarkData":"@@"})",
        R"([1])",
    };
    for (const char* text : bad)
        EXPECT_THROW(decodeOne(QByteArray(text)), json::DecodeError) << text;
}

// Read as a parsed document would be: of a key given twice the last value counts, and what
// an unknown key holds is never looked at, even keys inside it named like a track's.
TEST(TrackJson, ReadsTheFileAsADocumentWouldBe)
{
    // A valid id fragment that every case splices in before its other keys.
    const QByteArray id = QByteArrayLiteral(R"("id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345")");
    const struct {
        QByteArray text;
        qsizetype tracks; // -1: the file does not decode
        const char* title;
    } cases[] = {
        {"[]", 0, ""},
        {" \n[ {" + id + R"(,"title":"t","duration":1,"addedAt":5} ])" "\n", 1, "t"},
        {"[{" + id + R"(,"title":1,"title":"last","duration":1,"addedAt":5}])", 1, "last"},
        {"[{" + id + R"(,"title":"first","title":{"a":1},"duration":1,"addedAt":5}])", -1, ""},
        {"[{" + id + R"(,"title":"t","duration":1,"addedAt":5,"x":{"title":2,"id":[null],"kind":"odd"}}])", 1, "t"},
        {"[{" + id + R"(,"title":"t","duration":1,"addedAt":5,"x":[[{"duration":"1"}],[]]}])", 1, "t"},
        {"[{" + id + R"(,"ti\u0074le":"escaped","duration":1,"addedAt":5}])", 1, "escaped"},
        {"[{" + id + R"(,"title":"t","duration":true,"addedAt":5}])", -1, ""},
        {"[{" + id + R"(,"title":"t","duration":1,"addedAt":5,"artist":[]}])", -1, ""},
        {"[{" + id + R"(,"title":"t","duration":1e400,"addedAt":5}])", -1, ""},
        {"[{" + id + R"(,"title":"t","duration":18446744073709551615,"addedAt":-5}])", 1, "t"},
        {"[{" + id + R"(,"title":"t","duration":1,"addedAt":5}] x)", -1, ""},
        {"[{" + id + R"(,"title":"t","duration":1,"addedAt":5},null])", -1, ""},
        {"[{" + id + R"(,"title":"t","duration":1,"addedAt":5},[]])", -1, ""},
        {"[{" + id + R"(,"title":"t","duration":1,"addedAt":5},{}])", -1, ""},
        {"{" + id + R"(,"title":"t","duration":1,"addedAt":5})", -1, ""},
        {"\"[]\"", -1, ""},
        {"[{" + id + R"(,"title":"\ud800","duration":1,"addedAt":5}])", -1, ""},
    };
    // A negative count means the whole text must throw. Otherwise the size, and the first title
    // when there is one, must match.
    for (const auto& c : cases) {
        if (c.tracks < 0) {
            EXPECT_THROW(decodeTracks(c.text), json::DecodeError) << c.text.toStdString();
            continue;
        }
        const QList<Track> tracks = decodeTracks(c.text);
        ASSERT_EQ(tracks.size(), c.tracks) << c.text.toStdString();
        if (c.tracks > 0) {
            EXPECT_EQ(tracks.first().title, QString::fromUtf8(c.title)) << c.text.toStdString();
        }
    }
}

TEST(LibraryFile, OneBadRecordEmptiesTheLibraryAndTheFileIsKeptAside)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("bad-record"));
    // The second record has no title, so decoding fails for the whole file and the good first
    // record is not kept either.
    const QByteArray original = QByteArrayLiteral(
        R"([{"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"good","duration":1,"addedAt":5},)"
        R"({"id":"1A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","duration":1,"addedAt":5}])");
    test::writeFile(folder + QStringLiteral("/library.json"), original);
    Library library(folder);
    EXPECT_TRUE(library.tracks().isEmpty());

    // After deleteTrack with an unknown id, the folder must hold one library.json.corrupt-* file
    // with the original bytes, and library.json must read "[]".
    library.deleteTrack(makeUuid());
    const QStringList aside = QDir(folder).entryList({QStringLiteral("library.json.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readFile(folder + QLatin1Char('/') + aside.first()), original);
    EXPECT_EQ(test::readFile(folder + QStringLiteral("/library.json")), QByteArrayLiteral("[]"));
}

TEST(LibraryFile, UnknownKeysAreIgnoredAndUnreadableFilesLoadEmpty)
{
    const QString folder = TestEnvironment::instance().makeFolder(QStringLiteral("unknown-key"));
    // An unknown key such as "colour" is ignored and the record still loads.
    const auto tracks = loadLibraryFile(folder, R"([{"id":"0A1B2C3D-4E5F-4061-8A9B-ABCDEF012345","title":"t","duration":1,"addedAt":5,"colour":"red"}])");
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks.first().title, QStringLiteral("t"));

    // Empty, binary, object and truncated files each give an empty library instead of an error.
    // Each gets a fresh folder from makeFolder.
    for (const QByteArray& junk : {QByteArray(), QByteArray("\x00\x01\x02", 3), QByteArray("{}"), QByteArray("[1,")})
        EXPECT_TRUE(loadLibraryFile(TestEnvironment::instance().makeFolder(QStringLiteral("junk")), junk).isEmpty());

    // A tombstone entry that is not a uuid leaves deletedTrackIDs empty.
    test::writeFile(folder + QStringLiteral("/library-tombstones.json"), "[\"nope\"]");
    EXPECT_TRUE(Library(folder).deletedTrackIDs().isEmpty());
}
