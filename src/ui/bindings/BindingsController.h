#pragma once

#include "control/BindingDispatcher.h"
#include "control/BindingTable.h"
#include "control/MidiInput.h"
#include "store/FolderWatcher.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

class QQmlEngine;
class QJSEngine;

namespace karvel {

// The bindings of this machine as the key-binding page and the window's shortcuts see them, and
// the one place keys and MIDI become commands: each press is posted on the MacCommandBus under
// the command's name, and the release of a command that acts while held under that name and
// ".released". MIDI devices are listened to from the first use on.
class BindingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Maps of {id, title, group, isAvailable, note, inputs: [{text, label}]}, in page order.
    Q_PROPERTY(QVariantList commands READ commands NOTIFY bindingsChanged)
    // Maps of {command, keys, actsWhileHeld}: one per key binding, for the window's shortcuts.
    Q_PROPERTY(QVariantList keyBindings READ keyBindings NOTIFY bindingsChanged)
    Q_PROPERTY(QString learningCommand READ learningCommand NOTIFY learningChanged)
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
    // Whether the refused input could be moved from the command that has it.
    Q_PROPERTY(bool canMoveRefused READ canMoveRefused NOTIFY refusalChanged)
    // The MIDI devices listened to, joined with "、"; "" for none.
    Q_PROPERTY(QString deviceNames READ deviceNames NOTIFY deviceNamesChanged)

public:
    explicit BindingsController(QObject* parent);

    static BindingsController& instance();
    static BindingsController* create(QQmlEngine*, QJSEngine*);

    QVariantList commands() const;
    QVariantList keyBindings() const;
    QString learningCommand() const { return m_learningCommand; }
    QString refusal() const { return m_refusal; }
    bool canMoveRefused() const { return m_refusedInput.has_value(); }
    QString deviceNames() const { return m_midi.deviceNames().join(QStringLiteral("、")); }

    // The command's title, as the menus and the key-binding page show it.
    Q_INVOKABLE QString title(const QString& commandId) const;

    Q_INVOKABLE void startLearning(const QString& commandId);
    Q_INVOKABLE void cancelLearning();
    // A key pressed while learning; modifier keys alone are not bindings and wait for the rest.
    Q_INVOKABLE void learnKey(int key, int modifiers);
    Q_INVOKABLE void moveRefused();
    Q_INVOKABLE void dismissRefusal();
    Q_INVOKABLE void unassign(const QString& commandId, const QString& inputText);
    Q_INVOKABLE void resetToDefaults();

    // A key binding's shortcut fired.
    Q_INVOKABLE void press(const QString& commandId);

signals:
    void bindingsChanged();
    void learningChanged();
    void refusalChanged();
    void deviceNamesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void release(const QString& commandId);
    void learn(QString commandId, const control::BindingInput& input);
    void setRefusal(const QString& text, std::optional<control::BindingInput> movable, const QString& commandId);

    control::BindingTable m_table;
    control::BindingDispatcher m_dispatcher;
    control::MidiInput m_midi;
    // karvel-cli changes the bindings in the settings file: the window follows at once.
    FolderWatcher m_settingsWatch;
    QString m_learningCommand;
    QString m_refusal;
    std::optional<control::BindingInput> m_refusedInput;
    QString m_refusedCommand;
};

} // namespace karvel
