/*
 * Turns each incoming MIDI event into a binding input and reduces a controller's stream of values
 * to its crossings of the threshold. The result is then either captured for the command being
 * learnt or looked up in the table, which emits a press or release of the bound command. Learning
 * is one-shot: the first pressed input ends it.
 */
#include "control/BindingDispatcher.h"

#include "control/BindingTable.h"

#include <algorithm>

namespace karvel::control {

namespace {

constexpr int pressedThreshold = 64;

} // namespace

BindingDispatcher::BindingDispatcher(const BindingTable& table, QObject* parent)
    : QObject(parent)
    , m_table(table)
{
}

void BindingDispatcher::startLearning(const QString& commandId)
{
    m_learningCommand = commandId;
}

void BindingDispatcher::stopLearning()
{
    m_learningCommand.clear();
}

bool BindingDispatcher::controllerEdge(const MidiEvent& event, bool down)
{
    // Channel and number index the 16×128 table directly. Events built by midiEventFromBytes keep
    // them within 0–15 and 0–127.
    bool& state = m_controllerDown[event.channel][event.number];
    if (state == down)
        return false;
    state = down;
    return true;
}

void BindingDispatcher::handle(const MidiEvent& event)
{
    BindingInput input;
    input.number = event.number;
    bool pressed = true;
    switch (event.type) {
    case MidiEvent::Type::noteOn: input.kind = BindingInput::Kind::note; break;
    case MidiEvent::Type::noteOff:
        input.kind = BindingInput::Kind::note;
        pressed = false;
        break;
    case MidiEvent::Type::programChange: input.kind = BindingInput::Kind::programChange; break;
    case MidiEvent::Type::controlChange:
        input.kind = BindingInput::Kind::controlChange;
        // Controller values 10, 70, 90, 30 give a press at 70, nothing at 90 (same side) and a
        // release at 30. This state is tracked even while learning.
        pressed = event.value >= pressedThreshold;
        if (!controllerEdge(event, pressed))
            return;
        break;
    }
    // Only a press is learnt. A release that arrives while learning is dropped without acting.
    if (isLearning()) {
        if (pressed)
            learn(input);
        return;
    }
    act(input, pressed);
}

void BindingDispatcher::learn(BindingInput input)
{
    // Learning is cleared before the signal, so a receiver that calls startLearning again is not
    // undone afterwards.
    const QString commandId = m_learningCommand;
    m_learningCommand.clear();
    const Command* command = findCommand(commandId);
    // hold is set only for controllers, and only when the command acts while held. Notes and keys
    // report their release without it.
    input.hold = input.kind == BindingInput::Kind::controlChange && command && command->actsWhileHeld;
    emit learnt(commandId, input);
}

void BindingDispatcher::act(const BindingInput& input, bool pressed)
{
    const Command* command = m_table.commandFor(input);
    if (!command)
        return;
    const QList<BindingInput> bound = m_table.inputs(command->id);
    // A release goes out only if some input bound to this command is the same control and reports
    // release, such as midi:cc:64:hold. A plain midi:cc:64 binding gives presses only.
    const bool reportsRelease = std::any_of(bound.begin(), bound.end(), [&input](const BindingInput& candidate) {
        return candidate.sameControl(input) && candidate.reportsRelease();
    });
    if (pressed)
        emit commandPressed(command->id);
    else if (reportsRelease && command->actsWhileHeld)
        emit commandReleased(command->id);
}

} // namespace karvel::control
