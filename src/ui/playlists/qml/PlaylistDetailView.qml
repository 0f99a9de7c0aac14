import QtQuick
import QtQuick.Controls
import Karvel.Ui
import Karvel.Playlists

// One playlist's tracks; a tap starts the player on them from that row, a swipe takes the
// track out of the playlist.
Page {
    id: view

    property Library library
    property PlaylistStore playlistStore
    property alias playlistID: controller.playlistID
    property var openPlayer: null
    property string loadError: ""

    readonly property alias controller: controller
    readonly property alias trackList: trackList

    title: controller.title
    background: PageBackground {}

    header: NavigationBar {
        page: view
        title: view.title
    }

    PlaylistDetailController {
        id: controller

        library: view.library
        playlistStore: view.playlistStore
        onPlaybackRequested: (trackIDs, startIndex) => {
            if (view.openPlayer)
                view.openPlayer(trackIDs, startIndex, view.StackView.view)
            else
                view.loadError = "プレーヤーを開けませんでした。"
        }
    }

    ListView {
        id: trackList

        anchors.fill: parent
        topMargin: 8
        model: controller.tracks
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        footer: ContentUnavailable {
            objectName: "emptyState"
            width: trackList.width
            visible: trackList.count === 0
            height: visible ? implicitHeight : 0
            title: "曲がありません"
            systemImage: "music.note"
            description: "ライブラリの曲をスワイプしてこのプレイリストに追加してください"
        }

        delegate: CardRow {
            id: row

            required property int index
            required property string trackID
            required property string title
            required property string durationText

            objectName: "trackRow_" + index
            trailingActions: [{key: "delete", text: "削除", systemImage: "trash", color: "#d0342c"}]
            onActionChosen: controller.removeTrack(trackID)
            onClicked: controller.open(index)

            Column {
                x: 14
                width: parent.width - 28
                topPadding: 14
                bottomPadding: 14
                spacing: 3

                Label {
                    width: parent.width
                    text: row.title
                    color: Theme.ink
                    font.pixelSize: 15
                    font.bold: true
                    elide: Text.ElideRight
                }
                Label {
                    text: row.durationText
                    color: Theme.muted
                    font.pixelSize: 11
                    font.family: "monospace"
                }
            }
        }
    }

    // Fills the page so the alert is sized by it.
    Loader {
        anchors.fill: parent
        active: controller.saveError !== ""
        sourceComponent: AlertDialog {
            objectName: "saveErrorAlert"
            title: "保存に失敗しました"
            message: controller.saveError
            Component.onCompleted: open()
            onDismissed: controller.clearSaveError()
        }
    }

    AlertDialog {
        title: "読み込みに失敗しました"
        message: view.loadError
        visible: view.loadError !== ""
        onDismissed: view.loadError = ""
    }
}
