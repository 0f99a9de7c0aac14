#pragma once

#include "ui/kit/SavingController.h"
#include "ui/playback/PracticeRowModel.h"

#include <QList>
#include <QUuid>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace karvel {

class PracticeMemory;
class TransportEngine;

// The song's named loops: the current A–B saved under a name, a loop taken back into A and B,
// renamed, deleted. The loop in use is the saved one whose times the engine's loop has. Times
// are the music's, whichever way it plays. Main thread.
class SavedLoopList : public karvel::SavingController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlayerSession")
    Q_PROPERTY(karvel::PracticeRowModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    // Start and end of each loop in turn, as fractions of the music.
    Q_PROPERTY(QList<double> bandFractions READ bandFractions NOTIFY changed)

public:
    explicit SavedLoopList(TransportEngine& engine, QObject* parent = nullptr);

    PracticeRowModel* rows() { return &m_rows; }
    // A song is open and its A–B loop is set, and not saved already.
    bool canSave() const;
    QList<double> bandFractions() const;
    std::optional<QUuid> inUseLoopID() const;

    // None: nothing is kept (the lists stay empty).
    void setMemory(PracticeMemory* memory);
    // The song whose loops are listed; a null id while none is open.
    void setTrack(const QUuid& trackID);
    // Sets A and B to the loop, without moving the playhead; false when the song has no such loop.
    bool takeLoop(const QUuid& loopID);

    // Saved under "ループ N", the next free number; false when it could not be saved.
    Q_INVOKABLE bool saveCurrent();
    // Sets A and B to the loop and jumps to A.
    Q_INVOKABLE void apply(int row);
    Q_INVOKABLE void rename(int row, const QString& name);
    // The engine keeps playing the loop; only the saved copy goes.
    Q_INVOKABLE void remove(int row);
    // The loop after (before) the one in use, round the list; the first (last) when none is in use.
    Q_INVOKABLE void applyNext();
    Q_INVOKABLE void applyPrevious();
    // The engine's loop, direction or duration changed.
    void noteEngineChanged();

signals:
    void changed();
    // A loop was taken into A and B: a pending A point is no longer what the chips show.
    void loopTaken(const QUuid& loopID);

private:
    void reload();
    void takeRow(int row);
    void refreshInUse();

    TransportEngine& m_engine;
    PracticeMemory* m_memory = nullptr;
    QUuid m_trackID;
    QList<std::pair<double, double>> m_times;
    PracticeRowModel m_rows;
};

} // namespace karvel
