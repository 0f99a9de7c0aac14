/*
 * Lists every record kind the store tests run over, each as a struct of static members that typed
 * tests reach only through their Kind parameter: a name, the record's format, a factory that
 * stamps a label into a new record, and a way to read and rewrite that label. KindList turns the
 * same list into gtest's Types for typed suites and, through runNamed, into a dispatch from a name
 * string to the matching struct. A child process given a name on its command line can therefore
 * run the same templated code the parent ran.
 */
#pragma once

// Every kind of record kept in a RecordStore, as the store harness sees it. A new kind is one
// more entry here, and every store test then runs over it too.
#include "NoteRecord.h"

#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "practice/PracticeMemory.h"
#include "shared/Uuid.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace karvel::test {

// Each kind: its name on the command line of the child, its format, a new record carrying a
// label, and the label read back and changed.
struct TrackKind {
    using Record = Track;
    // Matched by runNamed against the name given to the child, so each kind's name must differ
    // from every other; with a repeated name only the first kind listed would ever run.
    static constexpr std::string_view name = "track";
    static RecordFormat<Track> format() { return trackRecordFormat(); }
    static Track make(const QString& label)
    {
        Track track;
        track.id = makeUuid();
        track.title = label;
        track.addedAt = Timestamp::now();
        // Copied from addedAt rather than taken from a second now() call, so a new track's two
        // times are equal.
        track.modifiedAt = track.addedAt;
        return track;
    }
    static QString label(const Track& track) { return track.title; }
    static void relabel(Track& track, const QString& label) { track.title = label; }
};

struct PlaylistKind {
    using Record = Playlist;
    static constexpr std::string_view name = "playlist";
    static RecordFormat<Playlist> format() { return playlistRecordFormat(); }
    static Playlist make(const QString& label)
    {
        Playlist playlist;
        playlist.id = makeUuid();
        playlist.name = label;
        // Holds one random track id, so the list written through the format is not empty.
        playlist.trackIDs = {makeUuid()};
        playlist.createdAt = Timestamp::now();
        playlist.modifiedAt = playlist.createdAt;
        return playlist;
    }
    static QString label(const Playlist& playlist) { return playlist.name; }
    static void relabel(Playlist& playlist, const QString& label) { playlist.name = label; }
};

struct NoteKind {
    using Record = Note;
    static constexpr std::string_view name = "note";
    static RecordFormat<Note> format() { return noteRecordFormat(); }
    static Note make(const QString& label) { return newNote(label); }
    static QString label(const Note& note) { return note.text; }
    static void relabel(Note& note, const QString& label) { note.text = label; }
};

struct LoopKind {
    using Record = SavedLoop;
    static constexpr std::string_view name = "loop";
    static RecordFormat<SavedLoop> format() { return loopRecordFormat(); }
    static SavedLoop make(const QString& label)
    {
        const Timestamp now = Timestamp::now();
        // Both times are the same instant, taken once above.
        return {makeUuid(), makeUuid(), label, 12.5, 20.25, now, now};
    }
    static QString label(const SavedLoop& loop) { return loop.name; }
    static void relabel(SavedLoop& loop, const QString& label) { loop.name = label; }
};

struct MarkerKind {
    using Record = Marker;
    static constexpr std::string_view name = "marker";
    static RecordFormat<Marker> format() { return markerRecordFormat(); }
    static Marker make(const QString& label) { return {makeUuid(), makeUuid(), 31.5, label, Timestamp::now()}; }
    static QString label(const Marker& marker) { return marker.name; }
    static void relabel(Marker& marker, const QString& label) { marker.name = label; }
};

struct TrackSettingsKind {
    using Record = TrackSettings;
    static constexpr std::string_view name = "track-settings";
    static RecordFormat<TrackSettings> format() { return trackSettingsRecordFormat(); }
    static TrackSettings make(const QString& label)
    {
        TrackSettings settings;
        settings.trackID = makeUuid();
        // The id is derived from the track id, so trackID has to be set first.
        settings.id = settingsIDFor(settings.trackID);
        settings.rate = 0.75;
        settings.eqPreset = label;
        settings.eqGains[3] = -4.5;
        settings.reverb = QStringLiteral("hall");
        settings.lastLoopID = makeUuid();
        settings.modifiedAt = Timestamp::now();
        return settings;
    }
    static QString label(const TrackSettings& settings) { return settings.eqPreset; }
    static void relabel(TrackSettings& settings, const QString& label) { settings.eqPreset = label; }
};

struct DetachedSongKind {
    using Record = DetachedSong;
    static constexpr std::string_view name = "detached-song";
    static RecordFormat<DetachedSong> format() { return detachedSongRecordFormat(); }
    static DetachedSong make(const QString& label)
    {
        const QUuid trackID = makeUuid();
        const Timestamp now = Timestamp::now();
        // The track id is made once so the derived id and the trackID field agree.
        return {detachedSongIDFor(trackID), trackID, label, now, now};
    }
    static QString label(const DetachedSong& song) { return song.fingerprint; }
    static void relabel(DetachedSong& song, const QString& label) { song.fingerprint = label; }
};

struct DrillOptionsKind {
    using Record = DrillOptions;
    static constexpr std::string_view name = "drill-options";
    static RecordFormat<DrillOptions> format() { return drillOptionsRecordFormat(); }
    static DrillOptions make(const QString& label)
    {
        DrillOptions options;
        options.loopID = makeUuid();
        // Dereferences loopID, so the line before must set it; the id is derived from that loop
        // id.
        options.id = drillOptionsIDFor(*options.loopID);
        options.trackID = makeUuid();
        options.repeats = 4;
        options.after = label;
        options.gapSeconds = 1.5;
        options.trainer = {true, 60, 5, 2, 100};
        options.modifiedAt = Timestamp::now();
        return options;
    }
    static QString label(const DrillOptions& options) { return options.after; }
    static void relabel(DrillOptions& options, const QString& label) { options.after = label; }
};

struct RoutineKind {
    using Record = Routine;
    static constexpr std::string_view name = "routine";
    static RecordFormat<Routine> format() { return routineRecordFormat(); }
    static Routine make(const QString& label)
    {
        return {makeUuid(), makeUuid(), label, {{makeUuid(), 2, 80}, {makeUuid(), 1, 100}}, Timestamp::now()};
    }
    static QString label(const Routine& routine) { return routine.name; }
    static void relabel(Routine& routine, const QString& label) { routine.name = label; }
};

// A day has no free text: its label rides, as UTF-8 of up to 32 bytes, in the device's id and
// the first loop's id.
struct PracticeDayKind {
    using Record = PracticeDay;
    static constexpr std::string_view name = "practice-day";
    static RecordFormat<PracticeDay> format() { return practiceDayRecordFormat(); }
    static PracticeDay make(const QString& label)
    {
        const QUuid trackID = makeUuid();
        // The device id and the first loop's id start empty and relabel below fills both; label()
        // reads the first loop's id through ->, so a day must pass through relabel before its
        // label is read. The second loop keeps no id.
        PracticeDay day{{}, trackID, QDate(2026, 12, 14), {}, 600.5, {{{}, 3, 90}, {std::nullopt, 1, 100}}, Timestamp::now()};
        relabel(day, label);
        // Set after relabel, which touches only deviceID and the first loop's id.
        day.id = makeUuid();
        return day;
    }
    static QString label(const PracticeDay& day)
    {
        // Device id's 16 bytes, then the first loop id's 16. Example: "ab" was stored as 'a', 'b'
        // and 30 zero bytes, so cutting at the first zero gives "ab" back. A full 32-byte label
        // has no zero, so indexOf returns -1 and left(-1) keeps all 32 bytes.
        const QByteArray bytes = day.deviceID.toRfc4122() + day.loops.first().loopID->toRfc4122();
        return QString::fromUtf8(bytes.left(bytes.indexOf('\0')));
    }
    static void relabel(PracticeDay& day, const QString& label)
    {
        QByteArray bytes = label.toUtf8();
        // At most 31 bytes, so at least one zero byte follows the text for label() to cut at. A
        // failed check marks the test failed but does not stop it, and the resize cuts a longer
        // label to 32 bytes.
        EXPECT_LE(bytes.size(), 31) << "a label too long to carry";
        bytes.resize(32, '\0');
        day.deviceID = QUuid::fromRfc4122(bytes.first(16));
        // After the resize, bytes is exactly 32 long, so sliced(16) takes the last 16.
        day.loops.first().loopID = QUuid::fromRfc4122(bytes.sliced(16));
    }
};

template <typename... Kinds>
struct KindList {
    using Types = ::testing::Types<Kinds...>;

    // What `run.template operator()<Kind>()` returns for the kind named `name`; nullopt for none.
    template <typename Run>
    static std::optional<int> runNamed(std::string_view name, Run&& run)
    {
        // Stays nullopt when no kind has this name.
        std::optional<int> result;
        ((name == Kinds::name && (result = run.template operator()<Kinds>(), true)) || ...);
        return result;
    }
};

using StoreKinds = KindList<TrackKind, PlaylistKind, NoteKind, LoopKind, MarkerKind, TrackSettingsKind, DetachedSongKind,
                            DrillOptionsKind, RoutineKind, PracticeDayKind>;

} // namespace karvel::test
