import QtQuick
import QtQuick.Controls
import Karvel.Ui
import Karvel.Playlists

// The playlists tab's root screen: the "PLAYLISTS" banner, one card per playlist, swipe to
// delete, and "+" to create. A tapped playlist opens its detail screen on the same stack,
// which opens the player there through `openPlayer` (see LibraryView).
Page {
    id: view

    property Library library
    property PlaylistStore playlistStore
    property var openPlayer: null

    readonly property alias controller: controller
    readonly property alias playlistList: playlistList
    // Made on first use: the tab is built at start-up, hidden behind the library.
    property CreatePlaylistDialog createDialog: null

    function openCreateDialog() {
        if (!createDialog)
            createDialog = createDialogComponent.createObject(view)
        createDialog.open()
    }

    function openPlaylist(playlistID) {
        if (view.StackView.view)
            view.StackView.view.push(detailPage, {playlistID: playlistID})
    }

    background: PageBackground {}

    header: NavigationBar {
        page: view

        ToolButton {
            objectName: "createButton"
            icon.name: SystemIcons.name("plus")
            icon.color: Theme.ink
            onClicked: view.openCreateDialog()
        }
    }

    PlaylistsController {
        id: controller

        playlistStore: view.playlistStore
    }

    Component {
        id: detailPage

        PlaylistDetailView {
            library: view.library
            playlistStore: view.playlistStore
            openPlayer: view.openPlayer
        }
    }

    ListView {
        id: playlistList

        anchors.fill: parent
        model: controller.playlists
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        header: Item {
            width: playlistList.width
            height: 104 + 16

            Item {
                width: parent.width
                height: 104

                TornBanner {
                    anchors.centerIn: parent
                    width: parent.width + 2 * 24
                    height: 120
                    rotation: -2
                    color: Theme.ink
                }

                Column {
                    anchors.centerIn: parent
                    spacing: 6

                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "PLAYLISTS"
                        color: Theme.paper
                        font.pixelSize: 26
                        font.weight: Font.Black
                        transform: Shear {}
                    }
                    Label {
                        objectName: "playlistCountLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: playlistList.count + "件"
                        color: Theme.paper
                        opacity: 0.7
                        font.pixelSize: 11
                        font.weight: Font.ExtraBold
                        font.letterSpacing: 2
                    }
                }
            }
        }

        footer: ContentUnavailable {
            objectName: "emptyState"
            width: playlistList.width
            visible: playlistList.count === 0
            height: visible ? implicitHeight : 0
            title: "プレイリストがありません"
            systemImage: "rectangle.stack"
            description: "右上の＋から作成してください"
        }

        delegate: CardRow {
            id: row

            required property int index
            required property string playlistID
            required property string name
            required property int trackCount

            objectName: "playlistRow_" + index
            trailingActions: [{key: "delete", text: "削除", systemImage: "trash", color: "#d0342c"}]
            onActionChosen: controller.deletePlaylist(playlistID)
            onClicked: view.openPlaylist(playlistID)

            Column {
                x: 14
                width: parent.width - 28
                topPadding: 14
                bottomPadding: 14
                spacing: 3

                Label {
                    width: parent.width
                    text: row.name
                    color: Theme.ink
                    font.pixelSize: 15
                    font.bold: true
                    elide: Text.ElideRight
                }
                Label {
                    text: row.trackCount + "曲"
                    color: Theme.muted
                    font.pixelSize: 11
                    font.family: "monospace"
                }
            }
        }
    }

    Component {
        id: createDialogComponent

        CreatePlaylistDialog {
            onCreateRequested: (name) => controller.createPlaylist(name)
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
}
