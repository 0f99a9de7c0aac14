import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui

// A labelled value with a continuous slider and a reset button.
Rectangle {
    id: panel

    property string label
    property string valueText
    // A line under the value; none when empty.
    property string detail
    property real from
    property real to
    property real value
    signal moved(real value)
    signal reset()

    Layout.fillWidth: true
    // Both panels as tall as the taller: the pitch text falls back to a taller CJK font.
    Layout.fillHeight: true
    implicitHeight: content.implicitHeight + 24
    color: Theme.card
    border.color: Theme.cardBorder
    border.width: 1.5
    radius: 4

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        Text { text: panel.label; color: Theme.muted; font.family: Theme.fontFamily; font.pixelSize: 10; font.weight: Font.Black }
        Text { objectName: "value"; text: panel.valueText; color: Theme.ink; font.family: "monospace"; font.pixelSize: 24; font.weight: Font.Black }
        Text { objectName: "detail"; visible: text !== ""; text: panel.detail; color: Theme.accent; font.family: Theme.fontFamily; font.pixelSize: 11; font.bold: true }
        Slider {
            objectName: "slider"
            Layout.fillWidth: true
            palette.dark: Theme.accent
            from: panel.from
            to: panel.to
            value: panel.value
            onMoved: panel.moved(value)
        }
        Button {
            objectName: "reset"
            text: "リセット"
            flat: true
            font.family: Theme.fontFamily
            font.pixelSize: 10
            font.bold: true
            onClicked: panel.reset()
        }
    }
}
