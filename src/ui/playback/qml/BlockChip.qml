import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui

// A square-cornered chip that takes its share of a row.
AbstractButton {
    id: chip

    property bool selected: false

    // An equal share whatever the label: the layout splits a row by preferred width, so a
    // label that grows ("A: 1:23") never takes room from its neighbours.
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    topPadding: 9
    bottomPadding: 9
    font.family: Theme.fontFamily
    font.pixelSize: 11
    font.weight: Font.Black

    contentItem: Text {
        text: chip.text
        font: chip.font
        horizontalAlignment: Text.AlignHCenter
        color: chip.selected ? Theme.paper : Theme.muted
        opacity: chip.enabled ? 1 : 0.4
    }
    background: Rectangle {
        radius: 4
        color: chip.selected ? Theme.ink : Theme.card
        border.width: chip.selected ? 0 : 1.5
        border.color: Theme.cardBorder
        opacity: chip.enabled ? 1 : 0.5
    }
}
