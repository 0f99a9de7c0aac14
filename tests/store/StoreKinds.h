#pragma once

// Every kind of record kept in a RecordStore, as the store harness sees it. A new kind is one
// more entry here, and every store test then runs over it too.
#include "NoteRecord.h"

#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/Uuid.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace karvel::test {

// Each kind: its name on the command line of the child, its format, a new record carrying a
// label, and the label read back and changed.
struct TrackKind {
    using Record = Track;
    static constexpr std::string_view name = "track";
    static RecordFormat<Track> format() { return trackRecordFormat(); }
    static Track make(const QString& label)
    {
        Track track;
        track.id = makeUuid();
        track.title = label;
        track.addedAt = Timestamp::now();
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

template <typename... Kinds>
struct KindList {
    using Types = ::testing::Types<Kinds...>;

    // What `run.template operator()<Kind>()` returns for the kind named `name`; nullopt for none.
    template <typename Run>
    static std::optional<int> runNamed(std::string_view name, Run&& run)
    {
        std::optional<int> result;
        ((name == Kinds::name && (result = run.template operator()<Kinds>(), true)) || ...);
        return result;
    }
};

using StoreKinds = KindList<TrackKind, PlaylistKind, NoteKind>;

} // namespace karvel::test
