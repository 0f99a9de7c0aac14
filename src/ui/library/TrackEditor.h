#pragma once

#include "ui/kit/SavingController.h"
#include "library/Library.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

// The state behind the track editor sheet. Title and artist are edited here and written
// only by save(); lyrics go to the library at once, so cancelling keeps them.
class TrackEditor : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(karvel::Library* library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QString trackID READ trackID WRITE setTrackID NOTIFY trackChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString artist READ artist WRITE setArtist NOTIFY artistChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY titleChanged)
    Q_PROPERTY(bool hasLyrics READ hasLyrics NOTIFY hasLyricsChanged)
    Q_PROPERTY(QString lyricsError READ lyricsError NOTIFY lyricsErrorChanged)

public:
    explicit TrackEditor(QObject* parent = nullptr);

    Library* library() const { return m_library; }
    void setLibrary(Library* library);
    QString trackID() const;
    // Starts the edit: title and artist are taken from the track as it is now.
    void setTrackID(const QString& trackID);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString artist() const { return m_artist; }
    void setArtist(const QString& artist);
    bool canSave() const { return !m_title.trimmed().isEmpty(); }

    bool hasLyrics() const { return m_hasLyrics; }
    // Why the lyrics file could not be read.
    QString lyricsError() const { return m_lyricsError; }
    Q_INVOKABLE void clearLyricsError();
    // For a failure of the file dialog itself.
    Q_INVOKABLE void reportLyricsFailure(const QString& description);

    // Writes title and artist as typed; returns false (and writes nothing) when the title is blank.
    Q_INVOKABLE bool save();
    // Reads the file as UTF-8 and stores it as the lyrics; on failure the lyrics stay as they were.
    Q_INVOKABLE void loadLyrics(const QUrl& fileUrl);
    Q_INVOKABLE void deleteLyrics();

signals:
    void libraryChanged();
    void trackChanged();
    void titleChanged();
    void artistChanged();
    void hasLyricsChanged();
    void lyricsErrorChanged();

private:
    void loadTrack();
    void followLyrics();
    void setLyricsError(const QString& description);

    QPointer<Library> m_library;
    QUuid m_trackID;
    QString m_title;
    QString m_artist;
    bool m_hasLyrics = false;
    QString m_lyricsError;
};

} // namespace karvel
