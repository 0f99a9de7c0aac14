import QtQuick
import QtQuick.Layouts
import Karvel.Playback
import Karvel.Ui

// One equaliser band: a bar growing from the centre line, set by dragging on the track.
ColumnLayout {
    id: column

    property string label
    property real gain: 0
    property real trackHeight: 64
    property real range: 12
    signal gainEdited(real value)

    spacing: 4

    Item {
        id: track

        objectName: "track"
        Layout.fillWidth: true
        Layout.preferredHeight: column.trackHeight

        Rectangle { width: parent.width; height: 1; y: parent.height / 2; color: Theme.cardBorder }
        Rectangle {
            readonly property real length: Math.max(1, Math.abs(column.gain / column.range) * column.trackHeight / 2)
            x: (parent.width - width) / 2
            width: 3
            height: length
            y: column.gain >= 0 ? parent.height / 2 - length : parent.height / 2
            color: Theme.ink
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: mouse => column.gainEdited(PlayerText.eqGain(mouse.y, column.trackHeight, column.range))
            onPositionChanged: mouse => column.gainEdited(PlayerText.eqGain(mouse.y, column.trackHeight, column.range))
        }
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: column.label
        color: Theme.muted
        font.family: "monospace"
        font.pixelSize: 8
    }
}
