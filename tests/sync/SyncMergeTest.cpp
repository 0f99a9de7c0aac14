/*
 * Checks how local and fetched tracks and playlists merge, and how library and practice items map
 * to cloud records and back. Each merge call takes the local list, the fetched list, a list of
 * deleted ids and a list of ids this device deleted. The tests then read titles and fields of the
 * result in order. The mapping tests first expect an item to equal itself after a trip through a
 * record. They then spoil one field of a valid record and expect the reader either to refuse the
 * record or to drop only the bad optional part.
 */
#include "shared/Uuid.h"
#include "sync/PracticeKinds.h"
#include "sync/RecordMapping.h"
#include "sync/SyncMerge.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace karvel;

namespace {

// Sets addedAt to 1 and modifiedAt to the given time, which is what the merge compares. The id is
// fresh unless one is passed, so a fetched copy can share a local track's id.
Track track(const QString& title, double modifiedAt, QUuid id = makeUuid())
{
    Track track;
    track.id = id;
    track.title = title;
    track.addedAt = Timestamp{1};
    track.modifiedAt = Timestamp{modifiedAt};
    return track;
}

// Keeps list order, so comparing titles checks both which tracks survived and where they stand.
QStringList titles(const QList<Track>& tracks)
{
    QStringList titles;
    for (const Track& track : tracks)
        titles.append(track.title);
    return titles;
}

} // namespace

TEST(SyncMerge, LastWriterWinsKeepsPlacesAndLocalFiles)
{
    // The local track carries bookmark and fingerprint data that the fetched copy never has, and
    // every case expects them kept whichever copy wins.
    Track local = track(QStringLiteral("local"), 10);
    local.bookmarkData = QByteArray("bookmark");
    local.fileExtension = QStringLiteral("m4a");
    local.fingerprint = QStringLiteral("1.AQAAA.AAB_");
    const Track other = track(QStringLiteral("other"), 5);

    // Each case gives a fetched modifiedAt to compare with local's 10, plus the title and
    // extension expected at position 0. A tie at 10 keeps local. At 11 the fetched title wins, and
    // its extension replaces m4a only when it has one.
    const struct {
        const char* name;
        double fetchedTime;
        std::optional<QString> fetchedExtension;
        QString title;
        std::optional<QString> extension;
    } cases[] = {
        {"equal times keep the local track", 10, QStringLiteral("mp3"), QStringLiteral("local"), QStringLiteral("m4a")},
        {"an older copy is ignored", 9, QStringLiteral("mp3"), QStringLiteral("local"), QStringLiteral("m4a")},
        {"a later copy wins with its extension", 11, QStringLiteral("mp3"), QStringLiteral("fetched"), QStringLiteral("mp3")},
        {"a later copy without extension takes the local one", 11, std::nullopt, QStringLiteral("fetched"), QStringLiteral("m4a")},
    };
    for (const auto& entry : cases) {
        // Sharing local's id makes this a newer or older copy of the same track rather than a new
        // track.
        Track fetched = track(QStringLiteral("fetched"), entry.fetchedTime, local.id);
        fetched.fileExtension = entry.fetchedExtension;
        const QList<Track> merged = mergeTracks({local, other}, {fetched}, {}, {});
        ASSERT_EQ(merged.size(), 2) << entry.name;
        EXPECT_EQ(merged.at(0).title, entry.title) << entry.name;
        EXPECT_EQ(merged.at(0).bookmarkData, local.bookmarkData) << entry.name;
        EXPECT_EQ(merged.at(0).fileExtension, entry.extension) << entry.name;
        EXPECT_EQ(merged.at(0).fingerprint, local.fingerprint) << entry.name;
        // The untouched track must keep both its second place and every field.
        EXPECT_EQ(merged.at(1), other) << entry.name;
    }
}

TEST(SyncMerge, NewItemsComeLastAndDeletionsWinOverAnyCopy)
{
    const Track a = track(QStringLiteral("a"), 1);
    const Track b = track(QStringLiteral("b"), 1);
    const Track fresh = track(QStringLiteral("fresh"), 1);
    const Track deletedButNewer = track(QStringLiteral("b newer"), 99, b.id);
    const Track fetchedAndDeleted = track(QStringLiteral("gone"), 99);
    // b is deleted even though its fetched copy is newer at 99, and fetchedAndDeleted is deleted
    // before it ever reached the local list. Only fresh, which is in neither list, is appended
    // after the local tracks.
    const QList<Track> merged = mergeTracks({a, b}, {deletedButNewer, fresh, fetchedAndDeleted}, {b.id, fetchedAndDeleted.id}, {});
    EXPECT_EQ(titles(merged), (QStringList{QStringLiteral("a"), QStringLiteral("fresh")}));
    // fresh was built without bookmark data, and the merge must not give it any.
    EXPECT_FALSE(merged.at(1).bookmarkData);
}

TEST(SyncMerge, AnItemThisDeviceDeletedIsNeverAddedBack)
{
    const Track kept = track(QStringLiteral("kept"), 1);
    const Track ownOldRecord = track(QStringLiteral("deleted here"), 50);
    // Even at modifiedAt 50, newer than the kept track, an id in the fourth list stays out of the
    // result.
    EXPECT_EQ(titles(mergeTracks({kept}, {ownOldRecord}, {}, {ownOldRecord.id})), QStringList{QStringLiteral("kept")});

    Playlist playlist{makeUuid(), QStringLiteral("deleted here"), {}, Timestamp{1}, Timestamp{50}};
    // With an empty local list and the playlist's id among this device's deletions, the fetched
    // playlist is not added.
    EXPECT_TRUE(mergePlaylists({}, {playlist}, {}, {playlist.id}).isEmpty());
}

TEST(RecordMapping, TracksAndPlaylistsRoundTrip)
{
    // A non-ASCII title containing a slash checks that titles pass through the record unchanged.
    Track full = track(QStringLiteral("曲/名"), 20);
    full.artist = QStringLiteral("歌手");
    // Bookmark data is not written to the record, so the expected track below has it reset.
    full.bookmarkData = QByteArray("never sent");
    full.lyricsLRC = QStringLiteral("[00:01.00]a");
    // An extension that is present but empty must come back present, not absent, for the round
    // trip to compare equal.
    full.fileExtension = QString();
    full.kind = MediaKind::video;
    full.meter = TrackMeter::sixEight;
    full.analysis = TrackAnalysis{140, {0.1, 0.53, 0.96}, {1}, 10, true, -20.5, TrackMeter::sixEight, {99, 20}};
    full.fingerprint = QStringLiteral("1.AQAAA.AAB_");
    // The second argument becomes the record's assetPath, and the record's name is the track id as
    // UUID text.
    const CloudRecord record = trackToRecord(full, QStringLiteral("/tmp/a.m4a"));
    EXPECT_EQ(record.name, uuidText(full.id));
    EXPECT_EQ(record.assetPath, QStringLiteral("/tmp/a.m4a"));
    Track expected = full;
    expected.bookmarkData.reset();
    EXPECT_EQ(recordToTrack(record), expected);

    const Track bare = track(QStringLiteral("bare"), 3);
    // A track with only the basic fields set writes exactly five record fields and reads back
    // equal to itself.
    EXPECT_EQ(trackToRecord(bare).fields.keys().size(), 5);
    EXPECT_EQ(recordToTrack(trackToRecord(bare)), bare);

    const Playlist empty{makeUuid(), QStringLiteral("空"), {}, Timestamp{1}, Timestamp{2}};
    // An empty track id list writes no trackIDs field, yet the playlist still reads back equal.
    EXPECT_FALSE(playlistToRecord(empty).fields.contains(QStringLiteral("trackIDs")));
    EXPECT_EQ(recordToPlaylist(playlistToRecord(empty)), empty);
}

// A peer's garbled analysis or meter leaves the song unanalysed and in 4/4 here, but still synced.
TEST(RecordMapping, AGarbledAnalysisIsDroppedNotTheSong)
{
    // A default TrackAnalysis is the valid baseline that each bad text below overwrites.
    Track analysed = track(QStringLiteral("t"), 2);
    analysed.analysis = TrackAnalysis{};
    // The three texts are unterminated JSON, an object with only bpm, and an array instead of an
    // object.
    for (const QString& text : {QStringLiteral("{"), QStringLiteral("{\"bpm\":1}"), QStringLiteral("[]")}) {
        CloudRecord record = trackToRecord(analysed);
        record.fields.insert(QStringLiteral("analysis"), text);
        record.fields.insert(QStringLiteral("meter"), QStringLiteral("7/8"));
        const auto read = recordToTrack(record);
        // The record must still be read; only analysis and the meter 7/8 are dropped.
        ASSERT_TRUE(read) << text.toStdString();
        EXPECT_FALSE(read->analysis) << text.toStdString();
        EXPECT_FALSE(read->meter);
    }
    // The unspoiled record keeps its default analysis, so the drops above come from the bad texts
    // and not from the default value.
    EXPECT_EQ(recordToTrack(trackToRecord(analysed))->analysis, analysed.analysis);
}

TEST(RecordMapping, ReadingIsLenientWhereAllowedAndStrictWhereRequired)
{
    const QUuid valid = makeUuid();
    CloudRecord playlist = playlistToRecord({makeUuid(), QStringLiteral("p"), {}, Timestamp{1}, Timestamp{1}});
    // Two unreadable entries surround one valid UUID. The reader skips them and keeps the valid
    // one rather than refusing the playlist.
    playlist.fields.insert(QStringLiteral("trackIDs"), QStringList{QStringLiteral("bad"), uuidText(valid), QString()});
    // With modifiedAt missing, the reader must fall back to createdAt instead of refusing the
    // record.
    playlist.fields.remove(QStringLiteral("modifiedAt"));
    const auto read = recordToPlaylist(playlist);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trackIDs, QList{valid});
    EXPECT_EQ(read->modifiedAt, read->createdAt);

    const CloudRecord good = trackToRecord(track(QStringLiteral("t"), 2));
    // Each change breaks one required part of a good track record: a missing title, a value of the
    // wrong type, a name that is not a UUID, or a record type for another kind. The reader must
    // refuse each one.
    const struct {
        const char* name;
        std::function<void(CloudRecord&)> change;
    } broken[] = {
        {"no title", [](CloudRecord& r) { r.fields.remove(QStringLiteral("title")); }},
        {"duration as text", [](CloudRecord& r) { r.fields.insert(QStringLiteral("duration"), QStringLiteral("1")); }},
        {"addedAt as number", [](CloudRecord& r) { r.fields.insert(QStringLiteral("addedAt"), 1.0); }},
        {"name not a UUID", [](CloudRecord& r) { r.name = QStringLiteral("track-1"); }},
        {"wrong type", [](CloudRecord& r) { r.type = QStringLiteral("Playlist"); }},
    };
    for (const auto& entry : broken) {
        CloudRecord record = good;
        entry.change(record);
        EXPECT_FALSE(recordToTrack(record)) << entry.name;
    }
    // An unknown kind is read leniently as audio rather than refusing the track.
    CloudRecord oddKind = good;
    oddKind.fields.insert(QStringLiteral("kind"), QStringLiteral("movie"));
    EXPECT_EQ(recordToTrack(oddKind)->kind, MediaKind::audio);
}

// What another machine sends is read back whole, and a value this machine's player would refuse
// (or a second copy under another id) is not taken.
TEST(PracticeMapping, DrillRecordsTravelWholeAndOutOfRangeValuesAreRefused)
{
    const QUuid song = makeUuid();
    const QUuid loop = makeUuid();
    const Timestamp now = Timestamp::now();
    // The options id is derived from the loop id, so a record renamed to a random UUID is refused
    // below.
    const DrillOptions options{drillOptionsIDFor(loop), song, loop, 3, QStringLiteral("playOn"), 2.5, true, 4, false, 90,
                               {true, 50, 5, 2, 100}, now};
    const Routine routine{makeUuid(), song, QStringLiteral("通し"), {{loop, 2, 75}, {makeUuid(), 1, 100}}, now};
    const QUuid device = makeUuid();
    const QDate day(2026, 12, 14);
    // The day's id is derived from song, day and device, and one pass entry has no loop id.
    const PracticeDay practised{practiceDayIDFor(song, day, device), song, day, device, 725.5, {{loop, 7, 95}, {std::nullopt, 1, 100}}, now};
    EXPECT_EQ(recordToDrillOptions(drillOptionsToRecord(options)), options);
    EXPECT_EQ(recordToRoutine(routineToRecord(routine)), routine);
    EXPECT_EQ(recordToPracticeDay(practiceDayToRecord(practised)), practised);
    // Options for the whole song drop the loop id and take an id derived from the song alone; this
    // form must round-trip too.
    DrillOptions forSong = options;
    forSong.loopID.reset();
    forSong.id = songDrillOptionsIDFor(song);
    EXPECT_EQ(recordToDrillOptions(drillOptionsToRecord(forSong)), forSong);

    // NaN is used for gapSeconds and secondsPractised to check that a non-finite number is
    // refused.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Captures key and value by copy, so each row keeps its own field change after this call
    // returns.
    const auto set = [](const QString& key, CloudValue value) {
        return std::function<void(CloudRecord&)>([key, value](CloudRecord& record) { record.fields.insert(key, value); });
    };
    // Each row pairs a builder of a valid record with one change the reader must refuse. The
    // changes are an id that is not derived, a negative or fractional count, an unknown after
    // value, out-of-range clicks, gap or percent, a missing field, a bad date, and step or pass
    // lists with a bad value or the wrong length.
    const struct {
        std::function<CloudRecord()> make;
        std::function<void(CloudRecord&)> spoil;
    } refused[] = {
        {[&] { return drillOptionsToRecord(options); }, [](CloudRecord& record) { record.name = uuidText(makeUuid()); }},
        {[&] { return drillOptionsToRecord(options); }, set(QStringLiteral("repeats"), -1.0)},
        {[&] { return drillOptionsToRecord(options); }, set(QStringLiteral("repeats"), 1.5)},
        {[&] { return drillOptionsToRecord(options); }, set(QStringLiteral("after"), QStringLiteral("rewind"))},
        {[&] { return drillOptionsToRecord(options); }, set(QStringLiteral("gapSeconds"), nan)},
        {[&] { return drillOptionsToRecord(options); }, set(QStringLiteral("countInClicks"), 9.0)},
        {[&] { return drillOptionsToRecord(options); }, set(QStringLiteral("echoGap"), 2.0)},
        {[&] { return drillOptionsToRecord(options); }, set(QStringLiteral("trainerStartPercent"), 120.0)},
        {[&] { return drillOptionsToRecord(options); }, [](CloudRecord& record) { record.fields.remove(QStringLiteral("trainerEveryPasses")); }},
        {[&] { return routineToRecord(routine); }, set(QStringLiteral("stepRepeats"), QStringList{QStringLiteral("0"), QStringLiteral("1")})},
        {[&] { return routineToRecord(routine); }, set(QStringLiteral("stepSpeedPercents"), QStringList{QStringLiteral("500"), QStringLiteral("100")})},
        {[&] { return routineToRecord(routine); }, set(QStringLiteral("stepSpeedPercents"), QStringList{QStringLiteral("100")})},
        {[&] { return routineToRecord(routine); }, set(QStringLiteral("stepLoopIDs"), QStringList{QStringLiteral("x"), QStringLiteral("y")})},
        {[&] { return practiceDayToRecord(practised); }, set(QStringLiteral("deviceID"), uuidText(makeUuid()))},
        {[&] { return practiceDayToRecord(practised); }, set(QStringLiteral("date"), QStringLiteral("2026-13-01"))},
        {[&] { return practiceDayToRecord(practised); }, set(QStringLiteral("secondsPractised"), -1.0)},
        {[&] { return practiceDayToRecord(practised); }, set(QStringLiteral("secondsPractised"), nan)},
        {[&] { return practiceDayToRecord(practised); }, set(QStringLiteral("passes"), QStringList{QStringLiteral("-1"), QStringLiteral("1")})},
        {[&] { return practiceDayToRecord(practised); }, set(QStringLiteral("bestSpeedPercents"), QStringList{QStringLiteral("10"), QStringLiteral("100")})},
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        CloudRecord record = refused[i].make();
        refused[i].spoil(record);
        // All three readers are tried on every spoiled record, so a row passes only if no reader
        // of any kind accepts it.
        const bool taken = recordToDrillOptions(record) || recordToRoutine(record) || recordToPracticeDay(record);
        EXPECT_FALSE(taken) << "case " << i;
    }
}
