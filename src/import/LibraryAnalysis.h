#pragma once

#include "library/Library.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QThread>

#include <memory>
#include <optional>

namespace karvel {

// The fingerprint of the sound of a song's file, as the track keeps it. Any thread; slow (it
// decodes the first two minutes). Throws karvel::Error naming the file.
QString fingerprintOfFile(const QString& path);

// Gives every song of the library what is understood of its sound, whatever road brought it in,
// the ones kept from before and those a sync brings: its fingerprint when it has none, and its
// analysis (tempo, beats, key, tuning) when it has none of its present audio in its meter. Each
// song's file is decoded once for both, one song at a time on a worker thread, a song just
// imported first. The fingerprint comes first, at low priority, so a song imported again gets its
// practice back without waiting for the analysis; the rest runs at idle priority, below the audio,
// loading and decoding threads, so it never delays the first sound. Results are written back
// through the library on the main thread. Audio that cannot be fingerprinted or analysed (silent,
// too short, unreadable) is tried again only in the next session or when its file changes.
class LibraryAnalysis : public QObject {
    Q_OBJECT

public:
    explicit LibraryAnalysis(Library& library, QObject* parent = nullptr);
    // Waits for the song under way.
    ~LibraryAnalysis() override;

    // A song under way or about to be looked for.
    bool isBusy() const { return m_worker != nullptr || m_scheduled; }

signals:
    // A song an import brought in has its fingerprint, already kept in the library.
    void importedSongFingerprinted(const QUuid& trackID, const QString& fingerprint);
    // One song done with; the library holds what could be made of it.
    void songFinished(const QUuid& id);

private:
    struct Job;

    void scheduleNext();
    void startNext();
    std::optional<Job> jobFor(const Track& track, bool imported) const;
    void fingerprinted(const Job& job, const std::optional<QString>& fingerprint);
    void finish(const Job& job, const std::optional<TrackAnalysis>& analysis);

    Library& m_library;
    std::unique_ptr<QThread> m_worker;
    // Songs imported on this machine and not yet looked at, the latest first.
    QList<QUuid> m_imported;
    // Audio, by song, path and size, that gave no fingerprint or no analysis this session.
    QSet<QString> m_unfingerprintable;
    QSet<QString> m_unanalysable;
    bool m_scheduled = false;
};

} // namespace karvel
