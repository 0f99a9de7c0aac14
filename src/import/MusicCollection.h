#pragma once

#include "import/MusicCollectionSong.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

namespace karvel {

// The songs of the user's music folder, scanned in the background and remembered in the cache
// folder so that a second scan reads only files that changed. Main thread.
class MusicCollection : public QObject {
    Q_OBJECT

public:
    // The music folder of the desktop's user folders (xdg-user-dir MUSIC), else ~/Music.
    static QString musicDirectory();
    // $XDG_CACHE_HOME/karvel/music-collection.json
    static QString defaultCachePath();

    explicit MusicCollection(QObject* parent = nullptr);
    MusicCollection(QString root, QString cachePath, QObject* parent = nullptr);
    ~MusicCollection() override;

    QString root() const { return m_root; }
    const QList<MusicCollectionSong>& songs() const { return m_songs; }
    bool isScanning() const { return m_scan.isRunning(); }
    bool hasScanned() const { return m_hasScanned; }
    bool rootExists() const;

    // Starts a scan unless one runs; songsChanged comes when it ends.
    void refresh();

    // The songs whose title, artist, album or file name hold every word of the query, ignoring
    // case and width; all songs for an empty query.
    static QList<MusicCollectionSong> matching(const QList<MusicCollectionSong>& songs, const QString& query);

signals:
    void songsChanged();
    void scanningChanged();

private:
    void scanned();

    QString m_root;
    QString m_cachePath;
    QList<MusicCollectionSong> m_songs;
    QFutureWatcher<QList<MusicCollectionSong>> m_scan;
    std::atomic<bool> m_cancelled{false};
    bool m_hasScanned = false;
};

// The name a song is listed under: its title, else its file name without the extension.
QString listedTitle(const MusicCollectionSong& song);

} // namespace karvel
