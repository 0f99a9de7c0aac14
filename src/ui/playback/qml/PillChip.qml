import QtQuick
import QtQuick.Controls
import Karvel.Ui

// A rounded chip; `selected` shows paper text on ink.
AbstractButton {
    id: chip

    property bool selected: false

    leftPadding: 12
    rightPadding: 12
    topPadding: 7
    bottomPadding: 7
    font.family: Theme.fontFamily
    font.pixelSize: 11
    font.bold: true

    contentItem: Text {
        text: chip.text
        font: chip.font
        color: chip.selected ? Theme.paper : Theme.ink
        opacity: chip.enabled ? 1 : 0.4
    }
    background: Rectangle {
        radius: 14
        color: chip.selected ? Theme.ink : Theme.card
        border.width: chip.selected ? 0 : 1.5
        border.color: Theme.cardBorder
    }
}
