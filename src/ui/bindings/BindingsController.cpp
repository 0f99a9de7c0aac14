/*
 * Links key and MIDI bindings to the rest of the program through one process-wide QObject, which
 * QML receives through create. A binding table backed by the user defaults maps inputs to
 * commands. The dispatcher receives MIDI events and reports presses, releases and learnt inputs,
 * and this controller posts presses and releases as notifications on the command bus. Learning
 * runs from startLearning, through learnKey or the dispatcher's learnt signal, to learn, which
 * either assigns the input or records a refusal that moveRefused can override. A folder watch
 * reloads the table when the settings file changes.
 */
#include "ui/bindings/BindingsController.h"

#include "shared/Error.h"
#include "shared/UserDefaults.h"
#include "ui/kit/MacCommandBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QKeyEvent>
#include <QKeySequence>
#include <QVariantMap>

namespace karvel {

using control::BindingInput;
using control::Command;

namespace {

QString settingsFolder()
{
    // It is the folder of the defaults file that is watched, not the file itself.
    const QString folder = QFileInfo(UserDefaults::standard().filePath()).absolutePath();
    // Watched before anything is saved there.
    QDir().mkpath(folder);
    return folder;
}

} // namespace

BindingsController::BindingsController(QObject* parent)
    : QObject(parent)
    , m_table(UserDefaults::standard())
    , m_dispatcher(m_table)
    , m_settingsWatch(settingsFolder())
{
    // The defaults are reloaded first so that m_table reads fresh values; bindingsChanged is
    // emitted only when the table's reload returns true.
    connect(&m_settingsWatch, &FolderWatcher::changed, this, [this] {
        // Every setting lives in that file: the shortcuts are made again only for the bindings.
        UserDefaults::standard().reload();
        if (m_table.reload())
            emit bindingsChanged();
    });
    // MIDI events go straight to the dispatcher, which looks them up in the same table.
    connect(&m_midi, &control::MidiInput::eventReceived, &m_dispatcher, &control::BindingDispatcher::handle);
    connect(&m_midi, &control::MidiInput::deviceNamesChanged, this, &BindingsController::deviceNamesChanged);
    connect(&m_dispatcher, &control::BindingDispatcher::commandPressed, this, &BindingsController::press);
    connect(&m_dispatcher, &control::BindingDispatcher::commandReleased, this, &BindingsController::release);
    connect(&m_dispatcher, &control::BindingDispatcher::learnt, this, &BindingsController::learn);
    if (auto* app = QCoreApplication::instance()) {
        // The application-wide filter lets eventFilter see key releases meant for every object.
        app->installEventFilter(this);
        // The controller outlives the application object: its MIDI thread must not.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_midi.stop(); });
    }
    m_midi.start();
}

BindingsController& BindingsController::instance()
{
    // Made by the window's first use, on the main thread.
    static auto* controller = new BindingsController(nullptr);
    return *controller;
}

BindingsController* BindingsController::create(QQmlEngine*, QJSEngine*)
{
    BindingsController* controller = &instance();
    // CppOwnership stops the QML engine from deleting the shared instance.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

QVariantList BindingsController::commands() const
{
    QVariantList list;
    for (const Command& command : control::allCommands()) {
        QVariantList inputs;
        // Each binding of a command is listed as its text form and its display label; unavailable
        // commands are listed as well, with the note.
        for (const BindingInput& input : m_table.inputs(command.id))
            inputs.append(QVariantMap{{QStringLiteral("text"), input.text()}, {QStringLiteral("label"), input.label()}});
        list.append(QVariantMap{
            {QStringLiteral("id"), command.id},
            {QStringLiteral("title"), command.title},
            {QStringLiteral("group"), command.group},
            {QStringLiteral("isAvailable"), command.isAvailable},
            {QStringLiteral("note"), command.isAvailable ? QString() : control::unavailableNote()},
            {QStringLiteral("inputs"), inputs},
        });
    }
    return list;
}

QVariantList BindingsController::keyBindings() const
{
    QVariantList list;
    for (const Command& command : control::allCommands()) {
        for (const BindingInput& input : m_table.inputs(command.id)) {
            // Only key inputs are listed; MIDI inputs reach commands through the dispatcher.
            if (input.kind == BindingInput::Kind::key)
                list.append(QVariantMap{{QStringLiteral("command"), command.id},
                                        {QStringLiteral("keys"), input.keys},
                                        {QStringLiteral("actsWhileHeld"), command.actsWhileHeld}});
        }
    }
    return list;
}

QString BindingsController::title(const QString& commandId) const
{
    const Command* command = control::findCommand(commandId);
    // An unknown id gives an empty title.
    return command ? command->title : QString();
}

void BindingsController::startLearning(const QString& commandId)
{
    // Starting to learn clears any earlier refusal.
    dismissRefusal();
    m_learningCommand = commandId;
    m_dispatcher.startLearning(commandId);
    emit learningChanged();
}

void BindingsController::cancelLearning()
{
    m_learningCommand.clear();
    m_dispatcher.stopLearning();
    emit learningChanged();
}

void BindingsController::learnKey(int key, int modifiers)
{
    if (m_learningCommand.isEmpty())
        return;
    // Modifier keys pressed alone are ignored, so learning waits for the key they modify: Ctrl
    // followed by S is learnt as "Ctrl+S", not as Ctrl.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta || key == Qt::Key_AltGr
        || key == Qt::Key_unknown)
        return;
    BindingInput input;
    input.kind = BindingInput::Kind::key;
    // PortableText gives the same text as eventFilter builds, so a learnt key and its later
    // release compare equal.
    input.keys = QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key))).toString(QKeySequence::PortableText);
    learn(m_learningCommand, input);
}

void BindingsController::learn(QString commandId, const BindingInput& input)
{
    // Learning ends before the outcome is known, whether the input is then assigned or refused.
    cancelLearning();
    const Command* owner = m_table.commandFor(input);
    // An input already bound to another command is not taken from it; the refusal keeps the input
    // so that moveRefused can reassign it. An input rebound to its own command goes on to assign.
    if (owner && owner->id != commandId) {
        setRefusal(QStringLiteral("%1 はすでに「%2」に割り当てられています。").arg(input.label(), owner->title), input, commandId);
        return;
    }
    try {
        m_table.assign(commandId, input);
        emit bindingsChanged();
    } catch (const Error& error) {
        // A refusal raised by an error keeps no input, so moveRefused does nothing for it.
        setRefusal(error.description(), std::nullopt, commandId);
    }
}

void BindingsController::setRefusal(const QString& text, std::optional<BindingInput> movable, const QString& commandId)
{
    m_refusal = text;
    m_refusedInput = std::move(movable);
    m_refusedCommand = commandId;
    emit refusalChanged();
}

void BindingsController::moveRefused()
{
    if (!m_refusedInput)
        return;
    // Copies are taken because dismissRefusal clears the members they come from.
    const BindingInput input = *m_refusedInput;
    const QString commandId = m_refusedCommand;
    dismissRefusal();
    try {
        m_table.assign(commandId, input, true);
        emit bindingsChanged();
    } catch (const Error& error) {
        setRefusal(error.description(), std::nullopt, commandId);
    }
}

void BindingsController::dismissRefusal()
{
    // refusalChanged is emitted only when there is something to clear.
    if (m_refusal.isEmpty() && !m_refusedInput)
        return;
    setRefusal({}, std::nullopt, {});
}

void BindingsController::unassign(const QString& commandId, const QString& inputText)
{
    try {
        // Any Error raised while parsing the text or unassigning becomes a refusal for that
        // command.
        m_table.unassign(commandId, control::parseBindingInput(inputText));
        emit bindingsChanged();
    } catch (const Error& error) {
        setRefusal(error.description(), std::nullopt, commandId);
    }
}

void BindingsController::resetToDefaults()
{
    m_table.resetToDefaults();
    emit bindingsChanged();
}

void BindingsController::press(const QString& commandId)
{
    // Unknown ids are ignored; a known command posts its notification name on the bus, and release
    // posts the command's separate release name.
    if (const Command* command = control::findCommand(commandId))
        MacCommandBus::instance().post(control::notificationName(*command));
}

void BindingsController::release(const QString& commandId)
{
    if (const Command* command = control::findCommand(commandId))
        MacCommandBus::instance().post(control::releaseNotificationName(*command));
}

bool BindingsController::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut reports only the press: the release of a held command's key is caught here,
    // once per key (the event reaches the filter for the window and for the focused item alike).
    if (event->type() != QEvent::KeyRelease || !watched->isWindowType())
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Auto-repeat releases are skipped, so a held key sends its release only when it is really let
    // go.
    if (keyEvent->isAutoRepeat())
        return false;
    BindingInput input;
    input.kind = BindingInput::Kind::key;
    // The text is built the same way as in learnKey, so a release matches the binding learnt for
    // that key and its modifiers.
    input.keys = QKeySequence(keyEvent->keyCombination()).toString(QKeySequence::PortableText);
    const Command* command = m_table.commandFor(input);
    if (command && command->actsWhileHeld)
        release(command->id);
    // The filter always returns false, so the release still reaches its target.
    return false;
}

} // namespace karvel
