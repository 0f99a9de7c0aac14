#pragma once

#include "library/Library.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <optional>

namespace karvel {

// The fingerprint of the sound of a song's file, as the track keeps it. Any thread; slow (it
// decodes the first two minutes). Throws karvel::Error naming the file.
QString fingerprintOfFile(const QString& path);

// Gives the library's songs their fingerprints, one at a time on a worker thread of the lowest
// priority, so the window and the sound never wait for it: a song just imported first, then the
// songs an upgrade or a sync left without one. A song whose file is missing or holds too little
// sound is tried again only in the next session.
class SongFingerprinting : public QObject {
    Q_OBJECT

public:
    explicit SongFingerprinting(Library& library, QObject* parent = nullptr);
    // Waits for the song under way.
    ~SongFingerprinting() override;

    // Queues every song without a fingerprint behind the ones waiting.
    void fillMissing();
    bool isIdle() const { return !m_current && m_waiting.isEmpty(); }

signals:
    // A song an import brought in has its fingerprint, already kept in the library.
    void importedSongFingerprinted(const QUuid& trackID, const QString& fingerprint);
    void idle();

private:
    struct Job {
        QUuid trackID;
        bool imported = false;
    };
    struct Result {
        QUuid trackID;
        std::optional<QString> fingerprint;
    };

    void queue(Job job, bool first);
    void startNext();
    void finished();

    Library& m_library;
    QList<Job> m_waiting;
    std::optional<Job> m_current;
    QSet<QUuid> m_unreadable;
    QThreadPool m_worker;
    QFutureWatcher<Result> m_running;
};

} // namespace karvel
