import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Karvel.App

// The empty state of a list: an image, a title and a hint of what to do.
Column {
    id: state

    property string title
    property string systemImage
    property string description

    spacing: 8
    topPadding: 32
    bottomPadding: 32

    IconImage {
        anchors.horizontalCenter: parent.horizontalCenter
        name: SystemIcons.name(state.systemImage)
        color: Theme.muted
        sourceSize: Qt.size(40, 40)
    }

    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        text: state.title
        color: Theme.ink
        font.pixelSize: 20
        font.bold: true
    }

    Label {
        width: state.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: state.description
        color: Theme.muted
        font.pixelSize: 13
    }
}
