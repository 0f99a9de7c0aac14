// Scanning a music collection of tagged files against reading the same tags with TagLib in a
// plain loop over a list of the files made beforehand, in alternating rounds of the same run;
// then a second scan with nothing changed, which the cache should answer. Prints seconds and
// ratios; never fails a build.
//
//   import_collection_scan_bench [--files N] [--rounds R]

#include "BenchSupport.h"

#include "import/MusicCollectionScan.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace karvel;

// The middle of the sorted values, taking the upper of the two for an even count; rounds is at
// least 1, so values is never empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A hundred songs to a folder, each with tags of its own.
QStringList makeCollection(const QString& root, int count)
{
    // One short MP3 is encoded once and copied for every song, which is far cheaper than encoding
    // each one.
    const QString seed = root + QStringLiteral("/seed.mp3");
    if (!bench::makeSong(seed, 0.2, 44100, {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k")}))
        return {};
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // Folders group 100 songs to an album and 1000 to an artist; song 2345 goes to Artist
        // 2/Album 23, as album numbers run on across artists.
        const QString folder = root + QStringLiteral("/Music/Artist %1/Album %2").arg(i / 1000).arg(i / 100);
        QDir().mkpath(folder);
        // Names are the number padded to five digits followed by a non-ASCII word, so the scan
        // meets non-ASCII paths.
        const QString path = folder + QStringLiteral("/%1 曲.mp3").arg(i, 5, 10, QLatin1Char('0'));
        QFile::copy(seed, path);
        // encodeName gives the path in the file system's encoding, which TagLib needs for the
        // non-ASCII names.
        TagLib::FileRef file(QFile::encodeName(path).constData());
        file.tag()->setTitle(TagLib::String(QStringLiteral("曲 %1").arg(i).toStdString(), TagLib::String::UTF8));
        file.tag()->setArtist(TagLib::String(QStringLiteral("歌手 %1").arg(i / 1000).toStdString(), TagLib::String::UTF8));
        file.tag()->setAlbum(TagLib::String(QStringLiteral("盤 %1").arg(i / 100).toStdString(), TagLib::String::UTF8));
        file.save();
        paths << path;
    }
    // The seed is removed so the scan finds exactly count songs.
    QFile::remove(seed);
    return paths;
}

// The reference: what any tag reader must do at least, with the file list given.
int readTagsInALoop(const QStringList& paths)
{
    int titled = 0;
    for (const QString& path : paths) {
        // Audio properties are read too, and a file counts only with a non-empty title and
        // properties, so the loop does no less than a scan must.
        const TagLib::FileRef file(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
        if (!file.isNull() && file.tag() && !file.tag()->title().isEmpty() && file.audioProperties())
            ++titled;
    }
    return titled;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("files"), QStringLiteral("Songs in the collection."), QStringLiteral("count"), QStringLiteral("10000")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Alternating rounds."), QStringLiteral("count"), QStringLiteral("3")});
    parser.addHelpOption();
    parser.process(application);
    const int count = parser.value(QStringLiteral("files")).toInt();
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    QTemporaryDir folder;
    std::printf("making %d tagged songs...\n", count);
    const QStringList paths = makeCollection(folder.path(), count);
    if (paths.size() != count) {
        std::fprintf(stderr, "could not make the collection\n");
        return 1;
    }
    const QString root = folder.filePath(QStringLiteral("Music"));
    const QString cache = folder.filePath(QStringLiteral("cache/music-collection.json"));
    // The scan's stop flag, never set here.
    const std::atomic<bool> never{false};

    std::vector<double> firstScans;
    std::vector<double> loops;
    std::vector<double> secondScans;
    qsizetype found = 0;
    for (int round = 0; round < rounds; ++round) {
        // Removing the cache each round makes every first scan start cold.
        QFile::remove(cache);
        firstScans.push_back(bench::wallSeconds([&] { found = scanMusicCollection(root, cache, never).size(); }));
        // min keeps the lower of the two counts, so a second scan that finds fewer songs fails the
        // check below.
        secondScans.push_back(bench::wallSeconds([&] { found = std::min(found, scanMusicCollection(root, cache, never).size()); }));
        int titled = 0;
        // Each round runs all three timings back to back, so a change in the machine's load falls
        // on each of them.
        loops.push_back(bench::wallSeconds([&] { titled = readTagsInALoop(paths); }));
        if (found != count || titled != count) {
            std::fprintf(stderr, "found %lld songs, TagLib read %d of %d\n", static_cast<long long>(found), titled, count);
            return 1;
        }
    }
    const double first = median(firstScans);
    const double loop = median(loops);
    const double second = median(secondScans);
    std::printf("%d tagged files, median of %d alternating rounds\n", count, rounds);
    std::printf("first scan (walk, tags, cache write) %8.3f s\n", first);
    std::printf("TagLib plain loop over the file list %8.3f s\n", loop);
    std::printf("first scan / TagLib loop             %8.2f (goal at most 1.50)\n", first / loop);
    // The goal is 200 ms, so second / 0.2 is the share of it used; 0.05 s prints 50.0 ms and 0.25.
    std::printf("second scan, nothing changed         %8.1f ms (goal under 200 ms: %.2f of it)\n", second * 1000, second / 0.2);
    return 0;
}
