import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Karvel.Ui

// The empty state of a list: an image, a title and a hint of what to do. Lists keep it as
// their footer and hide it while they have rows; its content is made only while shown, so
// a full list never loads its image.
Item {
    id: unavailable

    property string title
    property string systemImage
    property string description

    implicitHeight: content.item ? (content.item as Item).implicitHeight : 0

    Loader {
        id: content

        width: unavailable.width
        active: unavailable.visible

        sourceComponent: Column {
            spacing: 8
            topPadding: 32
            bottomPadding: 32

            IconImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: SystemIcons.name(unavailable.systemImage)
                color: Theme.muted
                sourceSize.width: 40; sourceSize.height: 40
            }

            Label {
                objectName: "emptyStateTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: unavailable.title
                color: Theme.ink
                font.pixelSize: 20
                font.bold: true
            }

            Label {
                width: unavailable.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: unavailable.description
                color: Theme.muted
                font.pixelSize: 13
            }
        }
    }
}
