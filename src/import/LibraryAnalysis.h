#pragma once

#include "library/Library.h"

#include <QObject>
#include <QSet>
#include <QThread>

#include <memory>

namespace karvel {

// Analyses every song of the library that has no analysis of its present audio in its meter: each
// new one, whatever road brought it in, the ones kept from before, and one whose meter changed.
// One song at a time on a thread of idle priority (below the audio, loading and decoding threads,
// so it never delays the first sound), written back through the library on the main thread.
class LibraryAnalysis : public QObject {
    Q_OBJECT

public:
    explicit LibraryAnalysis(Library& library, QObject* parent = nullptr);
    // Waits for the song being analysed.
    ~LibraryAnalysis() override;

    bool isBusy() const { return m_worker != nullptr; }

signals:
    // One song analysed or found unanalysable; the library holds the result.
    void songFinished(const QUuid& id);

private:
    struct Job;

    void scheduleNext();
    void startNext();
    void finish(const Job& job, const std::optional<TrackAnalysis>& analysis);

    Library& m_library;
    std::unique_ptr<QThread> m_worker;
    // Audio that could not be analysed (silent, too short, unreadable): tried once a session.
    QSet<QString> m_unanalysable;
    bool m_scheduled = false;
};

} // namespace karvel
