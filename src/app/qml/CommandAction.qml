import QtQuick
import QtQuick.Controls
import Karvel.App
import Karvel.Ui
import Karvel.Bindings

// A menu command: choosing it posts `notification` on the bus and nothing else. Its title is the
// command's in the command list, and its keys are
// the command's first key binding, shown beside it; the window's CommandShortcuts press them,
// so a key rebound on the key-binding page moves in the menu too. Commands are always enabled;
// with nobody listening they do nothing.
Action {
    id: command

    required property string notification
    readonly property string commandId: notification.slice("MacCommand.".length)
    readonly property string keys: {
        const bound = BindingsController.keyBindings.find(binding => binding.command === command.commandId)
        return bound ? bound.keys : ""
    }
    text: BindingsController.title(commandId)
    // The keys as the menu shows them.
    readonly property string keysText: keys.replace("Right", "→").replace("Left", "←")

    onTriggered: MacCommandBus.post(command.notification)
}
