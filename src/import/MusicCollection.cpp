/*
 * Holds the songs of one root folder. refresh runs scanMusicCollection with the root and cache
 * path on a thread-pool task, and scanned, reached through the future watcher on the main thread,
 * stores the result and emits. The atomic flag lets the destructor stop a running scan before
 * waiting for it. matching filters a song list by folded words.
 */
#include "import/MusicCollection.h"

#include "import/MusicCollectionScan.h"
#include "shared/FileServices.h"
#include "shared/CacheDirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent>

namespace karvel {

namespace {

// Full-width letters match their plain forms, and case does not count.
QString foldedForSearch(const QString& text)
{
    // Compatibility normalisation maps full-width forms to plain ones, and case folding then
    // removes case, so "ＡＢＣ" and "abc" both become "abc".
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

} // namespace

QString MusicCollection::musicDirectory()
{
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // An empty answer means no music location is known.
    return music.isEmpty() ? QDir::homePath() + QStringLiteral("/Music") : music;
}

QString MusicCollection::defaultCachePath()
{
    return cacheDirectory() + QStringLiteral("/music-collection.json");
}

MusicCollection::MusicCollection(QObject* parent) : MusicCollection(musicDirectory(), defaultCachePath(), parent) {}

MusicCollection::MusicCollection(QString root, QString cachePath, QObject* parent)
    : QObject(parent), m_root(std::move(root)), m_cachePath(std::move(cachePath))
{
    connect(&m_scan, &QFutureWatcherBase::finished, this, &MusicCollection::scanned);
}

MusicCollection::~MusicCollection()
{
    m_cancelled = true;
    m_scan.waitForFinished();
}

bool MusicCollection::rootExists() const
{
    return QFileInfo(m_root).isDir();
}

void MusicCollection::refresh()
{
    // A refresh during a scan is ignored, not queued.
    if (m_scan.isRunning())
        return;
    m_cancelled = false;
    m_scan.setFuture(QtConcurrent::run([root = m_root, cachePath = m_cachePath, this] {
        return scanMusicCollection(root, cachePath, m_cancelled);
    }));
    emit scanningChanged();
}

void MusicCollection::scanned()
{
    m_songs = m_scan.result();
    m_hasScanned = true;
    emit scanningChanged();
    emit songsChanged();
}

QList<MusicCollectionSong> MusicCollection::matching(const QList<MusicCollectionSong>& songs, const QString& query)
{
    // The query is split only after folding, so a full-width space becomes a plain one and splits
    // words too.
    const QStringList words = foldedForSearch(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return songs;
    QList<MusicCollectionSong> found;
    for (const MusicCollectionSong& song : songs) {
        // The fields are joined with newlines, which no split word contains, so a word cannot
        // match across two fields.
        const QString text = foldedForSearch(QStringList{listedTitle(song), song.artist.value_or(QString()),
                                                         song.album.value_or(QString()), files::fileName(song.path)}
                                                 .join(QLatin1Char('\n')));
        if (std::all_of(words.begin(), words.end(), [&text](const QString& word) { return text.contains(word); }))
            found.append(song);
    }
    return found;
}

QString listedTitle(const MusicCollectionSong& song)
{
    return song.title.value_or(files::lastComponentWithoutExtension(song.path));
}

} // namespace karvel
