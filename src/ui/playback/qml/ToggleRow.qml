import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui

// A switch with a bold title and a small description.
RowLayout {
    id: row

    property string title
    property string detail
    property alias checked: toggle.checked
    signal toggled(bool on)

    spacing: 8

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text { text: row.title; color: Theme.ink; font.family: Theme.fontFamily; font.pixelSize: 13; font.bold: true }
        Text {
            Layout.fillWidth: true
            text: row.detail
            color: Theme.muted
            font.family: Theme.fontFamily
            font.pixelSize: 10
            wrapMode: Text.Wrap
        }
    }
    Switch {
        id: toggle
        palette.dark: Theme.ink
        onToggled: row.toggled(checked)
    }
}
