#pragma once

#include "control/BindingInput.h"
#include "control/MidiEvent.h"

#include <QObject>
#include <QString>

#include <array>

namespace karvel::control {

class BindingTable;

// Turns MIDI events into the presses and releases of the commands they are bound to, or,
// while learning, into the input a command should be bound to. A control change is pressed
// when its value rises to 64 or more and released when it falls below, so a pedal's stream
// of values gives one press and one release.
class BindingDispatcher : public QObject {
    Q_OBJECT

public:
    explicit BindingDispatcher(const BindingTable& table, QObject* parent = nullptr);

    // The next note, control change or program change is handed to `learnt` for the command
    // instead of acting.
    void startLearning(const QString& commandId);
    void stopLearning();
    bool isLearning() const { return !m_learningCommand.isEmpty(); }

    void handle(const MidiEvent& event);

signals:
    void commandPressed(const QString& commandId);
    // Only for commands that act while held.
    void commandReleased(const QString& commandId);
    void learnt(const QString& commandId, const karvel::control::BindingInput& input);

private:
    void act(const BindingInput& input, bool pressed);
    void learn(BindingInput input);
    // Whether the edge changed the control's state; repeated values of one side are no edge.
    bool controllerEdge(const MidiEvent& event, bool down);

    const BindingTable& m_table;
    QString m_learningCommand;
    std::array<std::array<bool, 128>, 16> m_controllerDown{};
};

} // namespace karvel::control
