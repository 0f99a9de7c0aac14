import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Karvel.Ui

// A card's second line: images and texts in the order the model gives them.
Row {
    id: line

    property var parts: []
    readonly property alias partItems: parts

    spacing: 6

    Repeater {
        id: parts

        model: line.parts

        Item {
            required property var modelData

            readonly property string systemImage: modelData.systemImage ?? ""
            readonly property string text: modelData.text ?? ""

            implicitWidth: systemImage ? 12 : label.implicitWidth
            implicitHeight: label.implicitHeight

            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                visible: parent.systemImage.length > 0
                name: SystemIcons.name(parent.systemImage)
                color: Theme.muted
                sourceSize.width: 12; sourceSize.height: 12
            }

            Label {
                id: label

                visible: parent.text.length > 0
                text: parent.text
                color: Theme.muted
                font.pixelSize: 11
                font.family: "monospace"
            }
        }
    }
}
