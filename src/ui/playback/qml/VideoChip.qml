import QtQuick
import QtQuick.Controls
import Karvel.Ui

// The video player's chip: ink outline; `selected` shows paper text on ink.
AbstractButton {
    id: chip

    property bool selected: false

    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    font.family: Theme.fontFamily
    font.pixelSize: 12
    font.bold: true
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Text {
        text: chip.text
        font: chip.font
        color: chip.selected ? Theme.paper : Theme.ink
    }
    background: Rectangle {
        radius: 14
        color: chip.selected ? Theme.ink : Theme.paper
        border.width: 1.2
        border.color: Theme.ink
    }
}
