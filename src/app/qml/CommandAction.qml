import QtQuick
import QtQuick.Controls
import Karvel.App
import Karvel.Ui

// A menu command: choosing it or pressing its keys posts `notification` on the bus and
// nothing else. Commands are always enabled; with nobody listening they do nothing.
Action {
    id: command

    required property string notification
    required property string keys
    // The keys as the menu shows them.
    readonly property string keysText: keys.replace("Right", "→").replace("Left", "←")

    shortcut: keys
    onTriggered: MacCommandBus.post(command.notification)
}
