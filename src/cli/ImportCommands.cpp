/*
 * Lists the songs found in the user's music folder and imports chosen song files or a fresh
 * microphone recording into the library. runMusicCollectionCommand sends "list" to a scan whose
 * results are printed as tab rows or one JSON array. It sends "import" to a loop that exports each
 * file and adds it to the Library. runRecordCommand records for a set time and then adds the file
 * to the Library. Song and track ids go to standard output one per line, and failures go through
 * printError.
 */
#include "cli/ImportCommands.h"

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "import/MusicCollectionImport.h"
#include "import/AudioRecorder.h"
#include "import/MusicCollection.h"
#include "import/MusicCollectionScan.h"
#include "library/Library.h"
#include "shared/FormatTime.h"
#include "shared/Json.h"
#include "shared/Uuid.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace karvel::cli {

namespace {

// A missing tag becomes JSON null rather than an empty string, so "no title" and an empty title
// stay apart.
json::Ordered optionalText(const std::optional<QString>& text)
{
    return text ? json::Ordered(json::utf8(*text)) : json::Ordered(nullptr);
}

int listMusicCollection(const Arguments& arguments)
{
    // The folder is checked before scanning, so a missing folder is reported by name instead of
    // giving an empty list.
    const QString root = MusicCollection::musicDirectory();
    if (!QFileInfo(root).isDir())
        throw Error(QStringLiteral("ミュージックフォルダ「%1」が見つかりません。").arg(root));
    // The third argument to scanMusicCollection is a const atomic that is never set true here.
    const std::atomic<bool> never{false};
    const QList<MusicCollectionSong> songs = scanMusicCollection(root, MusicCollection::defaultCachePath(), never);
    if (arguments.flag(QStringLiteral("--json"))) {
        json::Ordered array = json::Ordered::array();
        for (const MusicCollectionSong& song : songs) {
            array.push_back(json::Ordered{{"path", json::utf8(song.path)},
                                          {"title", optionalText(song.title)},
                                          {"artist", optionalText(song.artist)},
                                          {"album", optionalText(song.album)},
                                          {"duration", json::number(song.duration)}});
        }
        printBytes(json::encode(array));
        return 0;
    }
    for (const MusicCollectionSong& song : songs) {
        // A song with no artist or album gets an empty field, which keeps the columns aligned:
        // path, title, artist, album, duration.
        printRow({song.path, listedTitle(song), song.artist.value_or(QString()), song.album.value_or(QString()),
                  formatTime(song.duration)});
    }
    return 0;
}

// As the picker's run: a failing song is reported and the next one goes on.
int importSongs(const QStringList& paths)
{
    // The Library is opened once and shared by every import in the run.
    Library library;
    bool anyFailed = false;
    for (const QString& path : paths) {
        try {
            // The path is made absolute before it is read, so a relative argument such as
            // "song.m4a" resolves against the current directory.
            const ExportedSong exported = exportToLocalFile(readMusicCollectionSong(QFileInfo(path).absoluteFilePath()));
            printLine(uuidText(addExportedSong(library, exported)));
        } catch (const Error& error) {
            printError(QStringLiteral("%1: %2").arg(path, error.description()));
            anyFailed = true;
        }
    }
    // The exit code is 1 if any song failed, even when others were imported and their ids printed.
    return anyFailed ? 1 : 0;
}

} // namespace

int runMusicCollectionCommand(const QStringList& words)
{
    // words.value(0) gives an empty string when there are no words, which falls through to the
    // usage error.
    const QString sub = words.value(0);
    // Only --json is known as a flag, and no option takes a value.
    const Arguments arguments(words.mid(1), {}, {QStringLiteral("--json")});
    if (sub == QLatin1String("list")) {
        arguments.requirePositional(0, QStringLiteral("collection list [--json]"));
        return listMusicCollection(arguments);
    }
    if (sub == QLatin1String("import")) {
        arguments.requireAtLeast(1, QStringLiteral("collection import PATH..."));
        return importSongs(arguments.positional());
    }
    throw usageError(QStringLiteral("collection (list | import) ..."));
}

int runRecordCommand(const QStringList& words)
{
    const Arguments arguments(words, {QStringLiteral("--seconds")}, {});
    arguments.requirePositional(0, QStringLiteral("record --seconds N"));
    const std::optional<double> seconds = arguments.number(QStringLiteral("--seconds"));
    // Written as !(x > 0) so that a NaN, for which every comparison is false, is refused along
    // with zero and negatives.
    if (!seconds || !(*seconds > 0))
        throw usageError(QStringLiteral("record --seconds N"));

    Library library;
    AudioRecorder recorder;
    // Permission is asked before start(), and a refusal stops the command before anything is
    // recorded.
    if (!recorder.requestPermission())
        throw Error(QStringLiteral("録音できる入力デバイス（マイク）が見つかりません。マイクをつなぎ、サウンドの設定で入力が有効か確かめてください。"));
    recorder.start();
    QEventLoop wait;
    // The wait is in milliseconds, so --seconds 2.5 keeps the loop running for 2500 ms. The timer
    // is parented to the loop, so it quits only that loop.
    QTimer::singleShot(int(*seconds * 1000), &wait, &QEventLoop::quit);
    wait.exec();
    const std::optional<QString> url = recorder.stop();
    // When stop() yields no file, the exit code is 1 and no message is printed.
    if (!url)
        return 1;
    library.addAudio(*url, recordingTitle(QDateTime::currentDateTime()), std::nullopt);
    // The id printed is that of the last track in library.tracks(), taken as the one addAudio just
    // added.
    printLine(uuidText(library.tracks().last().id));
    return 0;
}

} // namespace karvel::cli
