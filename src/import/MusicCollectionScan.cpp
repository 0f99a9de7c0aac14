/*
 * Scans a music folder tree in two passes. MusicCollectionWalk gathers the regular audio files,
 * each with its size and its modification time in nanoseconds. scanMusicCollection then sorts them
 * by path, reuses each cached song whose stamp still matches, and reads tags only for the rest.
 * The cache is a JSON document marked with cacheVersion and the root: readCache loads it into a
 * hash keyed by path, and writeCache saves it through a temporary file and a rename, only when
 * something differs and the scan was not cancelled.
 */
#include "import/MusicCollectionScan.h"

#include "shared/FileServices.h"
#include "shared/Error.h"
#include "shared/Json.h"
#include "shared/LocalPath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

namespace karvel {

namespace {

// Stored in the cache, and readCache drops any cache whose version differs, so raising this number
// makes every song be read again once.
constexpr int cacheVersion = 1;

// Both fields must be equal for a cached song to be reused, so a change to either the size or the
// nanosecond time makes the file be read again.
struct FileStamp {
    qint64 size = -1;
    qint64 modifiedNanoseconds = -1;

    bool operator==(const FileStamp&) const = default;
};

struct CachedSong {
    MusicCollectionSong song;
    FileStamp stamp;
};

struct FoundFile {
    QString path;
    FileStamp stamp;
};

// Uses stat rather than lstat, so a link is judged by what it points to; a broken link or a path
// that cannot be examined gives nullopt.
std::optional<struct stat> statusOf(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

// Walks the folder tree, following links, reading each folder (by device and inode) once.
class MusicCollectionWalk {
public:
    // Keeps only a reference to the flag, so the flag must outlive the walk; it is checked each
    // time a folder is entered.
    explicit MusicCollectionWalk(const std::atomic<bool>& cancelled) : m_cancelled(cancelled) {}

    // m_seenFolders is never cleared, so a second run on the same object finds the root already
    // seen and lists nothing.
    QList<FoundFile> run(const QString& root)
    {
        visit(std::filesystem::path(localBytesOfPath(root).toStdString()));
        return std::move(m_found);
    }

private:
    void visit(const std::filesystem::path& folder)
    {
        const auto status = statusOf(folder);
        // A missing root, or one that is not a folder, returns at once with no songs. Cancellation
        // is checked only here, so a folder already being listed is listed to its end.
        if (!status || !S_ISDIR(status->st_mode) || m_cancelled.load(std::memory_order_relaxed))
            return;
        // Keyed by device and inode, so a folder reached again through a link is listed once. For
        // example, a link inside A that points back to A finds A's key already present and
        // returns.
        if (!m_seenFolders.insert({quint64(status->st_dev), quint64(status->st_ino)}).second)
            return;
        std::error_code error;
        // Folders denied by permission are skipped instead of failing; any other error in opening
        // or advancing ends this folder's listing and keeps what was found so far.
        std::filesystem::directory_iterator entries(folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            const std::filesystem::path& path = entries->path();
            // Each entry is examined again with links followed: a link to a folder recurses, and a
            // link to an audio file is listed under the link's own path. An entry that vanishes
            // between the listing and stat is skipped.
            const auto entryStatus = statusOf(path);
            if (!entryStatus)
                continue;
            if (S_ISDIR(entryStatus->st_mode)) {
                visit(path);
                continue;
            }
            const QString name = pathFromLocalBytes(QByteArray(path.filename().c_str()));
            // The leading-dot rule applies to files only; hidden folders were already entered
            // above.
            if (!S_ISREG(entryStatus->st_mode) || name.startsWith(QLatin1Char('.')) || !isCollectionAudioFile(name))
                continue;
            // Joins the seconds and nanoseconds into one count; for example, 12 s and 5 ns give
            // 12000000005.
            const qint64 modified = qint64(entryStatus->st_mtim.tv_sec) * 1'000'000'000 + entryStatus->st_mtim.tv_nsec;
            m_found.append({pathFromLocalBytes(QByteArray(path.c_str())), {qint64(entryStatus->st_size), modified}});
        }
    }

    struct FolderKey {
        quint64 device;
        quint64 inode;
        bool operator<(const FolderKey& other) const { return std::tie(device, inode) < std::tie(other.device, other.inode); }
    };

    const std::atomic<bool>& m_cancelled;
    std::set<FolderKey> m_seenFolders;
    QList<FoundFile> m_found;
};

// An absent tag is written as JSON null rather than as an empty string, so the cache keeps absent
// and empty tags apart.
json::Ordered optionalText(const std::optional<QString>& text)
{
    return text ? json::Ordered(json::utf8(*text)) : json::Ordered(nullptr);
}

// Writes the songs with their stamps in the order given, which scanMusicCollection makes path
// order.
QByteArray encodeCache(const QString& root, const QList<CachedSong>& songs)
{
    json::Ordered array = json::Ordered::array();
    for (const CachedSong& cached : songs) {
        const MusicCollectionSong& song = cached.song;
        array.push_back(json::Ordered{{"path", json::utf8(song.path)},
                                      {"size", cached.stamp.size},
                                      {"modified", cached.stamp.modifiedNanoseconds},
                                      {"title", optionalText(song.title)},
                                      {"artist", optionalText(song.artist)},
                                      {"album", optionalText(song.album)},
                                      {"duration", json::number(song.duration)},
                                      {"readable", song.isReadable}});
    }
    return json::encode(json::Ordered{{"version", cacheVersion}, {"root", json::utf8(root)}, {"songs", array}});
}

// The remembered songs by path; empty for a missing, damaged or foreign cache.
QHash<QString, CachedSong> readCache(const QString& root, const QString& cachePath)
{
    QHash<QString, CachedSong> cached;
    try {
        const auto bytes = files::readWholeFile(cachePath);
        if (!bytes)
            return cached;
        const json::Value document = json::parse(*bytes);
        // A cache of another version or another root counts as no cache, so every file is read
        // again and the cache is overwritten.
        if (document.value("version", 0) != cacheVersion || json::requireString(document, "root") != root)
            return cached;
        // A missing or mistyped field throws, and the catches below then drop the whole cache
        // rather than keep part of it; for a duplicated path, the later entry replaces the earlier
        // one.
        for (const json::Value& entry : json::requireArray(document, "songs")) {
            CachedSong song;
            song.song.path = json::requireString(entry, "path");
            song.song.title = json::optionalString(entry, "title");
            song.song.artist = json::optionalString(entry, "artist");
            song.song.album = json::optionalString(entry, "album");
            song.song.duration = json::requireNumber(entry, "duration");
            song.song.isReadable = entry.at("readable").get<bool>();
            song.stamp = {qint64(json::requireNumber(entry, "size")), entry.at("modified").get<qint64>()};
            cached.insert(song.song.path, song);
        }
    } catch (const Error&) {
        cached.clear();
    } catch (const std::exception&) {
        cached.clear();
    }
    return cached;
}

// Renamed into place whole, but not synced: a cache torn by a crash only fails to read, and
// the next scan reads the files again. A cache that cannot be written costs only speed.
void writeCache(const QString& cachePath, const QByteArray& bytes)
{
    files::createDirectory(QFileInfo(cachePath).absolutePath());
    const QString temporary = cachePath + QStringLiteral(".new");
    QFile file(temporary);
    // A failed open, a short write or a failed flush removes the partial ".new" file and leaves
    // the old cache untouched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        return;
    }
    file.close();
    // The rename replaces the old cache in one step; if it fails, the temporary file is removed
    // and the old cache stays.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(cachePath).constData()) != 0)
        QFile::remove(temporary);
}

} // namespace

bool isCollectionAudioFile(const QString& fileName)
{
    static const QSet<QString> extensions{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("m4b"), QStringLiteral("aac"), QStringLiteral("flac"),
        QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("wav"), QStringLiteral("aif"),
        QStringLiteral("aiff"), QStringLiteral("aifc"), QStringLiteral("wma"), QStringLiteral("ape"), QStringLiteral("wv"),
        QStringLiteral("mpc"), QStringLiteral("caf"),
    };
    // The extension is compared in lower case, so "Song.FLAC" matches "flac".
    return extensions.contains(files::pathExtension(fileName).toLower());
}

QList<MusicCollectionSong> scanMusicCollection(const QString& root, const QString& cachePath, const std::atomic<bool>& cancelled)
{
    QList<FoundFile> found = MusicCollectionWalk(cancelled).run(root);
    // The paths are sorted by QString comparison, so the order does not depend on the order in
    // which the file system lists entries.
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });

    const QHash<QString, CachedSong> cache = readCache(root, cachePath);
    QList<CachedSong> scanned;
    scanned.reserve(found.size());
    // A different count alone marks the cache stale, which catches deleted files: with 10 cached
    // and 9 found, the cache is rewritten even when all 9 match.
    bool changed = found.size() != cache.size();
    for (const FoundFile& file : found) {
        // Stops before reading more tags; the songs gathered so far are still returned.
        if (cancelled.load(std::memory_order_relaxed))
            break;
        const auto remembered = cache.constFind(file.path);
        // Only an exact match of size and nanosecond time reuses the entry; a file touched but
        // otherwise unchanged is read again.
        if (remembered != cache.cend() && remembered->stamp == file.stamp) {
            scanned.append(*remembered);
            continue;
        }
        // Unreadable files are cached too, with isReadable false, so they are not tried again
        // until their stamp changes.
        scanned.append({readMusicCollectionSong(file.path), file.stamp});
        changed = true;
    }

    QList<MusicCollectionSong> songs;
    songs.reserve(scanned.size());
    for (const CachedSong& cached : scanned)
        songs.append(cached.song);
    // Checked again here because a walk cut short by cancellation can also leave `changed` false
    // or true; either way a partial list is never saved as the cache.
    if (!changed || cancelled.load(std::memory_order_relaxed))
        return songs;
    writeCache(cachePath, encodeCache(root, scanned));
    return songs;
}

} // namespace karvel
