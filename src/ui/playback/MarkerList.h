#pragma once

#include "ui/kit/SavingController.h"
#include "ui/playback/PracticeRowModel.h"

#include <QList>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

namespace karvel {

class PracticeMemory;
class TransportEngine;

// The song's markers, in the order of their times: one added at the playhead, a jump to one,
// to the next or the previous, renamed, deleted. Times are the music's, whichever way it plays;
// next and previous go later and earlier in the music. Main thread.
class MarkerList : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")
    Q_PROPERTY(karvel::PracticeRowModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    // Each marker's time as a fraction of the music.
    Q_PROPERTY(QList<double> fractions READ fractions NOTIFY changed)

public:
    // A marker this close behind the playhead is the one just jumped to: previous goes past it.
    static constexpr double kJustPassed = 0.5;

    explicit MarkerList(TransportEngine& engine, QObject* parent = nullptr);

    PracticeRowModel* rows() { return &m_rows; }
    bool canAdd() const;
    QList<double> fractions() const;

    void setMemory(PracticeMemory* memory);
    void setTrack(const QUuid& trackID);

    Q_INVOKABLE void addAtPlayhead();
    Q_INVOKABLE void jumpTo(int row);
    // Nothing past the last (before the first) marker.
    Q_INVOKABLE void jumpToNext();
    Q_INVOKABLE void jumpToPrevious();
    Q_INVOKABLE void rename(int row, const QString& name);
    Q_INVOKABLE void remove(int row);
    // The song's duration changed (its load finished).
    void noteEngineChanged() { emit changed(); }

signals:
    void changed();

private:
    void reload();
    double musicNow() const;

    TransportEngine& m_engine;
    PracticeMemory* m_memory = nullptr;
    QUuid m_trackID;
    QList<double> m_times;
    PracticeRowModel m_rows;
};

} // namespace karvel
