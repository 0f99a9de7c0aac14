/*
 * Carries out the library, playlist and probe commands of the command line. Each run function
 * reads its first word as the subcommand and parses the rest with Arguments. It then opens a fresh
 * Library or PlaylistStore, changes or prints it, and returns the exit code, throwing for wrong
 * usage or unknown ids. Imports go through importEach, which fingerprints each new song and asks
 * the practice memory to reattach loops, markers and settings left by a deleted song of the same
 * recording. Deleting a song hands its practice data to that memory, so a later import of the same
 * recording can bring it back.
 */
#include "cli/StoreCommands.h"

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "import/LibraryAnalysis.h"
#include "import/PracticeReattachment.h"
#include "import/VideoExtraction.h"
#include "shared/FileServices.h"
#include "library/Library.h"
#include "library/LyricsFile.h"
#include "media/MediaServices.h"
#include "playlists/PlaylistStore.h"
#include "practice/PracticeMemory.h"
#include "shared/FormatTime.h"
#include "shared/Uuid.h"

namespace karvel::cli {

namespace {

std::optional<QString> optionalArtist(const Arguments& arguments)
{
    // Returns the option's value as given; when --artist is absent the optional is empty, so add
    // and edit receive no artist rather than an empty name.
    return arguments.value(QStringLiteral("--artist"));
}

int listTracks(const Library& library, const Arguments& arguments)
{
    // With --json the whole library is written as one JSON array in library order; otherwise each
    // song gets one row: id, title, artist (empty text when unknown), formatted duration and media
    // kind.
    if (arguments.flag(QStringLiteral("--json"))) {
        json::Ordered array = json::Ordered::array();
        for (const Track& track : library.tracks())
            array.push_back(encodeTrack(track));
        printBytes(json::encode(array));
        return 0;
    }
    for (const Track& track : library.tracks()) {
        printRow({uuidText(track.id), track.title, track.artist.value_or(QString()), formatTime(track.duration),
                  mediaKindText(track.kind)});
    }
    return 0;
}

// The song's fingerprint, made now, and the practice data of a deleted song of the same recording.
std::optional<PracticeMemory::Reattached> bringBackPractice(Library& library, PracticeMemory& practice, const Track& track)
{
    // The fingerprint is read from the resolved media location, so a file too short or quiet to
    // analyse throws here and the song keeps no fingerprint.
    QString fingerprint;
    try {
        fingerprint = fingerprintOfFile(resolveMediaURL(track));
    } catch (const Error&) {
        // Too little sound to recognise: the song is imported all the same.
        return std::nullopt;
    }
    // Stored before reattaching, so the song keeps its fingerprint whether or not a deleted song
    // of the same recording is found.
    library.setFingerprint(track.id, fingerprint);
    return reattachSameRecording(practice, track.id, fingerprint);
}

// Imports one file after another and stops at the first failure, as the import menu does.
int importEach(Library& library, const QStringList& paths, void (Library::*importOne)(const QString&))
{
    // One PracticeMemory is opened for the whole batch and shared by the reattachment of every
    // file in it.
    PracticeMemory practice;
    for (const QString& path : paths) {
        (library.*importOne)(path);
        // The new song is taken as the library's last track, which holds only while each import
        // appends at the end.
        const Track track = library.tracks().last();
        printLine(uuidText(track.id));
        // Every file prints its new id, followed by a note only when practice data was reattached
        // to it.
        if (const std::optional<PracticeMemory::Reattached> moved = bringBackPractice(library, practice, track))
            printLine(reattachedNote(*moved));
    }
    return 0;
}

// The menu's road, one movie after another; the first failure stops, as in the window.
int extractEach(Library& library, const QStringList& paths)
{
    // Each movie's audio is extracted and added with the current time, then the new song's id is
    // printed; unlike importEach, no fingerprint is made and no practice data is reattached.
    for (const QString& path : paths)
        printLine(uuidText(addExtractedAudio(library, extractPickedVideo(path), QDateTime::currentDateTime())));
    return 0;
}

} // namespace

int runLibraryCommand(const QStringList& words)
{
    // words.value(0) gives an empty string when no words were given; that matches no subcommand
    // and falls through to the usage error at the end.
    const QString sub = words.value(0);
    // The first list names options that take a value, the second bare flags; mid(1) drops the
    // subcommand, so positional(0) is the first word after it.
    const Arguments arguments(words.mid(1), {QStringLiteral("--title"), QStringLiteral("--artist"), QStringLiteral("--file")},
                              {QStringLiteral("--json"), QStringLiteral("--clear")});
    Library library;

    if (sub == QLatin1String("list")) {
        // The number counts positional words after the subcommand, matching the usage text: zero
        // for list, one (FILE or ID) for add, edit, lyrics and delete.
        arguments.requirePositional(0, QStringLiteral("library list [--json]"));
        return listTracks(library, arguments);
    }
    if (sub == QLatin1String("import")) {
        arguments.requireAtLeast(1, QStringLiteral("library import FILE..."));
        return importEach(library, arguments.positional(), &Library::importAudio);
    }
    if (sub == QLatin1String("import-video")) {
        arguments.requireAtLeast(1, QStringLiteral("library import-video FILE..."));
        return importEach(library, arguments.positional(), &Library::importVideo);
    }
    if (sub == QLatin1String("extract-audio")) {
        arguments.requireAtLeast(1, QStringLiteral("library extract-audio VIDEO..."));
        return extractEach(library, arguments.positional());
    }
    if (sub == QLatin1String("add")) {
        arguments.requirePositional(1, QStringLiteral("library add FILE --title T [--artist A]"));
        // addAudio returns no id, so the new song is read back as the library's last track, as
        // importEach does.
        library.addAudio(arguments.positional(0), arguments.requireValue(QStringLiteral("--title")), optionalArtist(arguments));
        printLine(uuidText(library.tracks().last().id));
        return 0;
    }
    if (sub == QLatin1String("edit")) {
        arguments.requirePositional(1, QStringLiteral("library edit ID --title T [--artist A]"));
        const QUuid id = requireUuid(arguments.positional(0));
        // Checked before updating, so an unknown id ends with an error naming that id instead of
        // reaching updateInfo.
        if (!library.track(id))
            throw Error(QStringLiteral("ID %1 の曲はライブラリにありません。").arg(uuidText(id)));
        library.updateInfo(id, arguments.requireValue(QStringLiteral("--title")), optionalArtist(arguments));
        return 0;
    }
    if (sub == QLatin1String("lyrics")) {
        const QString usage = QStringLiteral("library lyrics ID (--file F | --clear)");
        arguments.requirePositional(1, usage);
        const QUuid id = requireUuid(arguments.positional(0));
        const auto file = arguments.value(QStringLiteral("--file"));
        // Exactly one of --file and --clear is allowed: both given (true == true) or neither given
        // (false == false) makes the sides equal and raises a usage error.
        if (file.has_value() == arguments.flag(QStringLiteral("--clear")))
            throw usageError(usage);
        if (!library.track(id))
            throw Error(QStringLiteral("ID %1 の曲はライブラリにありません。").arg(uuidText(id)));
        // With --file the LRC text is read from disk and stored; with --clear, std::nullopt
        // removes the song's lyrics.
        library.updateLyrics(id, file ? std::optional<QString>(readLyricsFile(*file)) : std::nullopt);
        return 0;
    }
    if (sub == QLatin1String("delete")) {
        arguments.requirePositional(1, QStringLiteral("library delete ID"));
        const QUuid id = requireUuid(arguments.positional(0));
        // The track is fetched before deleting, since afterwards it is gone from the library and
        // its data could no longer be handed to the practice memory.
        const std::optional<Track> track = library.track(id);
        library.deleteTrack(id);
        // The song's loops, markers and settings wait, unattached, for it to come back.
        if (track)
            PracticeMemory().detachTrack(*track);
        return 0;
    }
    // Any other subcommand, or none at all, ends here with the list of subcommands.
    throw usageError(QStringLiteral("library (list | import | import-video | extract-audio | add | edit | lyrics | delete) ..."));
}

int runPlaylistCommand(const QStringList& words)
{
    const QString sub = words.value(0);
    const Arguments arguments(words.mid(1), {}, {QStringLiteral("--json")});
    PlaylistStore store;

    // Turns an id argument into a QUuid and throws unless the store has such a playlist; add and
    // remove use it for the playlist id, while the track id is only parsed.
    const auto requirePlaylist = [&store](const QString& text) {
        const QUuid id = requireUuid(text);
        if (!store.playlist(id))
            throw Error(QStringLiteral("ID %1 のプレイリストはありません。").arg(uuidText(id)));
        return id;
    };

    if (sub == QLatin1String("list")) {
        arguments.requirePositional(0, QStringLiteral("playlist list [--json]"));
        if (arguments.flag(QStringLiteral("--json"))) {
            json::Ordered array = json::Ordered::array();
            for (const Playlist& playlist : store.playlists())
                array.push_back(encodePlaylist(playlist));
            printBytes(json::encode(array));
            return 0;
        }
        for (const Playlist& playlist : store.playlists())
            printRow({uuidText(playlist.id), playlist.name, QStringLiteral("%1曲").arg(playlist.trackIDs.size())});
        return 0;
    }
    if (sub == QLatin1String("create")) {
        arguments.requirePositional(1, QStringLiteral("playlist create NAME"));
        // createPlaylist returns nothing, so success is judged by the count growing; an unchanged
        // count is reported as a missing playlist name.
        const int before = store.count();
        store.createPlaylist(arguments.positional(0));
        if (store.count() == before)
            throw Error(QStringLiteral("プレイリスト名を入力してください。"));
        // Like the library, the newest playlist is read back as the last one.
        printLine(uuidText(store.playlists().last().id));
        return 0;
    }
    if (sub == QLatin1String("add") || sub == QLatin1String("remove")) {
        // The usage text names the subcommand actually typed, add or remove, followed by the two
        // ids in that order.
        arguments.requirePositional(2, QStringLiteral("playlist %1 TRACK_ID PLAYLIST_ID").arg(sub));
        const QUuid trackID = requireUuid(arguments.positional(0));
        const QUuid playlistID = requirePlaylist(arguments.positional(1));
        if (sub == QLatin1String("add"))
            store.addTrack(trackID, playlistID);
        else
            store.removeTrack(trackID, playlistID);
        return 0;
    }
    if (sub == QLatin1String("delete")) {
        arguments.requirePositional(1, QStringLiteral("playlist delete PLAYLIST_ID"));
        store.deletePlaylist(requireUuid(arguments.positional(0)));
        return 0;
    }
    throw usageError(QStringLiteral("playlist (list | create | add | remove | delete) ..."));
}

// Takes the file as its single positional word and reads its audio properties: frame count, sample
// rate, channels and duration in seconds.
int runProbeCommand(const QStringList& words)
{
    const Arguments arguments(words, {}, {QStringLiteral("--json")});
    arguments.requirePositional(1, QStringLiteral("probe FILE [--json]"));
    const media::AudioFileInfo info = media::probeAudio(arguments.positional(0));
    if (arguments.flag(QStringLiteral("--json"))) {
        json::Ordered object = json::Ordered::object();
        object["frames"] = info.frameCount;
        object["sampleRate"] = json::number(info.sampleRate);
        object["channels"] = info.channelCount;
        object["duration"] = info.durationSeconds();
        printBytes(json::encode(object));
        return 0;
    }
    printLine(QStringLiteral("frames\t%1").arg(info.frameCount));
    printLine(QStringLiteral("sampleRate\t%1").arg(info.sampleRate));
    printLine(QStringLiteral("channels\t%1").arg(info.channelCount));
    // The text form prints the duration with six decimals, for example 3.5 seconds as 3.500000,
    // while the JSON form writes it as a plain number.
    printLine(QStringLiteral("duration\t%1").arg(info.durationSeconds(), 0, 'f', 6));
    return 0;
}

} // namespace karvel::cli
