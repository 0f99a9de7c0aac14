import QtQuick
import QtQuick.Controls
import Karvel.Ui

// Covers the window while long work runs, so nothing is started twice meanwhile.
Rectangle {
    id: overlay

    property string label
    property string detail

    color: Qt.rgba(0, 0, 0, 0.25)

    // Swallows clicks and wheel turns meant for the screen below.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        anchors.centerIn: parent
        width: content.implicitWidth + 40
        height: content.implicitHeight + 40
        color: Theme.card
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 4

        Column {
            id: content

            anchors.centerIn: parent
            spacing: 10

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: overlay.visible
            }

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: overlay.label
                color: Theme.ink
                font.pixelSize: 13
                font.bold: true
            }

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text.length > 0
                text: overlay.detail
                color: Theme.muted
                font.pixelSize: 11
                font.family: "monospace"
            }
        }
    }
}
