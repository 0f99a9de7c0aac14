import QtQuick
import QtQuick.Controls

// A bare icon on the page: a tint only while pressed, dimmed while it cannot be used.
ToolButton {
    id: button

    opacity: enabled ? 1 : 0.4
    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: width / 2
        color: button.palette.mid
        visible: button.down
    }
}
