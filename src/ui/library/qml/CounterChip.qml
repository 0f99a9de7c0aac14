import QtQuick
import QtQuick.Controls
import Karvel.Ui

// A count in accent figures followed by what it counts, on a small card.
Rectangle {
    id: chip

    property int count
    property string label

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    color: Theme.card
    border.color: Theme.cardBorder
    border.width: 1

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 4

        Label {
            objectName: "countLabel"
            anchors.baseline: parent.children[1].baseline
            text: chip.count
            color: Theme.accent
            font.pixelSize: 16
            font.weight: Font.Black
            font.family: "monospace"
        }
        Label {
            text: chip.label
            color: Theme.ink
            font.pixelSize: 11
            font.bold: true
        }
    }
}
