import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Karvel.Ui
import Karvel.Playlists

// Every playlist with a mark for the track; a tap adds the track or takes it out, and the
// sheet stays open. "+" creates an empty playlist.
Popup {
    id: sheet

    property alias library: controller.library
    property alias playlistStore: controller.playlistStore
    property alias trackID: controller.trackID
    readonly property alias controller: controller
    readonly property alias playlistList: playlistList
    readonly property alias createDialog: createDialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent.width - 48)
    height: Math.min(520, parent.height - 48)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    Component.onCompleted: open()

    AddToPlaylistController {
        id: controller
    }

    background: Rectangle {
        color: Theme.paper
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 8
    }

    contentItem: Item {
        Item {
            id: bar

            width: parent.width
            height: 48

            Button {
                objectName: "doneButton"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: "完了"
                onClicked: sheet.close()
            }
            Label {
                anchors.centerIn: parent
                width: parent.width - 180
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: controller.trackTitle
                color: Theme.ink
                font.pixelSize: 15
                font.bold: true
            }
            ToolButton {
                objectName: "createButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                icon.name: SystemIcons.name("plus")
                icon.color: Theme.ink
                onClicked: createDialog.open()
            }
        }

        ListView {
            id: playlistList

            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: controller.playlists
            spacing: 4

            footer: ContentUnavailable {
                objectName: "emptyState"
                width: playlistList.width
                visible: playlistList.count === 0
                height: visible ? implicitHeight : 0
                title: "プレイリストがありません"
                systemImage: "rectangle.stack"
                description: "右上の＋から作成してください"
            }

            delegate: ItemDelegate {
                id: row

                required property int index
                required property string playlistID
                required property string name
                required property bool containsTrack

                objectName: "playlistRow_" + index
                x: 16
                width: playlistList.width - 32
                onClicked: controller.toggle(playlistID)

                background: Rectangle {
                    color: Theme.card
                    radius: 4
                }

                contentItem: Item {
                    implicitHeight: 28

                    Label {
                        anchors.left: parent.left
                        anchors.right: mark.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.name
                        elide: Text.ElideRight
                        color: Theme.ink
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    IconImage {
                        id: mark

                        objectName: "mark"
                        readonly property bool checked: row.containsTrack
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        name: SystemIcons.name(checked ? "checkmark.circle.fill" : "circle")
                        color: checked ? Theme.accent : Theme.cardBorder
                        sourceSize.width: 20; sourceSize.height: 20
                    }
                }
            }
        }
    }

    CreatePlaylistDialog {
        id: createDialog

        onCreateRequested: (name) => controller.createPlaylist(name)
    }

    AlertDialog {
        objectName: "saveErrorAlert"
        title: "保存に失敗しました"
        message: controller.saveError
        visible: controller.saveError !== ""
        onDismissed: controller.clearSaveError()
    }
}
