#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace karvel::test {

// What the screen tests need from C++: fresh stores in folders of their own, tracks with
// chosen fields, small files, and a look at what the stores hold.
class QuickFixtures : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // {library, playlistStore} over one new empty support folder.
    Q_INVOKABLE QVariantMap makeStores();
    // Fields: title, artist, duration, video (bool), lyrics. Returns the new track's id.
    Q_INVOKABLE QString addTrack(QObject* library, const QVariantMap& fields);
    // {title, artist, hasArtist, lyrics, hasLyrics, isDeleted}; an empty map for no such track.
    Q_INVOKABLE QVariantMap track(QObject* library, const QString& id);
    Q_INVOKABLE void deleteTrack(QObject* library, const QString& id);
    Q_INVOKABLE bool isTombstoned(QObject* library, const QString& id);
    // Returns the new playlist's id.
    Q_INVOKABLE QString addPlaylist(QObject* playlistStore, const QString& name, const QStringList& trackIDs);
    // {name, trackIDs, modifiedAt}; an empty map for no such playlist.
    Q_INVOKABLE QVariantMap playlist(QObject* playlistStore, const QString& id);
    // Puts a folder where the store keeps the named file, so that every later save of the
    // store (library or playlist store) fails; tests run as root, so permissions would not.
    Q_INVOKABLE void replaceWithFolder(QObject* store, const QString& fileName);

    // File URLs of small files made in a new folder.
    Q_INVOKABLE QString makeTone(const QString& fileName);
    Q_INVOKABLE QString makeBrokenAudio(const QString& fileName);
    // A short movie with a test picture and a tone.
    Q_INVOKABLE QString makeVideo(const QString& fileName);
    Q_INVOKABLE QString makeTextFile(const QString& fileName, const QString& text);
    // A new music folder (a path) holding one short tagged tone per map: fileName (may name a
    // sub-folder), title, artist, album.
    Q_INVOKABLE QString makeMusicFolder(const QVariantList& songs);
    Q_INVOKABLE QString makeShiftJisFile(const QString& fileName, const QString& text);

    // The file dialog of widgets now shown, as the user sees it: {multipleFiles, folder (URL),
    // filter (the chosen filter's text), accept (the accept button's text)}; empty when none shows.
    Q_INVOKABLE QVariantMap shownFileDialog() const;

private:
    QString freshFolder();
    int m_folders = 0;
};

} // namespace karvel::test
