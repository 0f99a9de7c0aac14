import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Karvel.Ui
import Karvel.Library

// The library tab's root screen: banner, import card, counters, the track cards and the
// sheets opened from them. A tapped row opens a player through `openPlayer(trackIDs,
// startIndex, stackView, autoplay)` or `openVideoPlayer(trackID, stackView)`, given by whoever plugs
// the screen into a tab; while one is missing, the row shows the load-error alert. The
// add-to-playlist sheet belongs to the playlists feature: whoever plugs the screen in gives it
// as `addToPlaylistSheet`, a component with the properties library, playlistStore and trackID.
Page {
    id: view

    property QtObject library
    property QtObject playlistStore
    property var openPlayer: null
    property var openVideoPlayer: null
    property Component addToPlaylistSheet: null
    // The Dropbox browser, a component with the property library; the import menu offers it
    // when given.
    property Component dropboxSheet: null
    property bool isBrowsingDropbox: false
    // The music-collection picker, a component with the signals pick(songs) and cancel(); and
    // the record sheet, a component with the property library. The import menu offers each
    // when given.
    property Component appleMusicPicker: null
    property bool isPickingAppleMusic: false
    property Component recordSheet: null
    property bool isRecording: false

    property string trackForEditSheet: ""
    property string trackForPlaylistSheet: ""
    property string loadError: ""

    readonly property alias controller: controller
    readonly property alias trackList: trackList
    // Made on first use: none of them shows on the first frame, and the file dialog's module
    // is loaded only then.
    property ImportMenu importMenu: null
    property TrackMenu trackMenu: null
    property QtObject fileDialog: null

    // Files the desktop asked to open: imported like chosen ones, then the first is played.
    function openFiles(paths) {
        controller.importFilesAndPlay(paths)
    }

    function openImporter(asVideo, forExtraction) {
        if (!fileDialog) {
            fileDialog = Qt.createComponent("ImportFileDialog.qml").createObject(view)
            fileDialog.filesChosen.connect((urls, asVideo) => controller.importFiles(urls, asVideo))
            fileDialog.videosForExtractionChosen.connect(urls => controller.extractAudioFromVideos(urls))
        }
        fileDialog.asVideo = asVideo
        fileDialog.forExtraction = forExtraction === true
        if (fileDialog.forExtraction)
            fileDialog.currentFolder = ImportFileTypes.videosFolder()
        fileDialog.open()
    }

    function popupImportMenu(button) {
        if (!importMenu)
            importMenu = importMenuComponent.createObject(view)
        importMenu.popup(button, 0, button.height)
    }

    function popupTrackMenu(trackID) {
        if (!trackMenu)
            trackMenu = trackMenuComponent.createObject(view)
        trackMenu.trackID = trackID
        trackMenu.popup()
    }

    function playTracks(trackIDs, startIndex, autoplay) {
        if (view.openPlayer)
            view.openPlayer(trackIDs, startIndex, view.StackView.view, autoplay === true)
        else
            view.loadError = "プレーヤーを開けませんでした。"
    }

    function playVideo(trackID) {
        if (view.openVideoPlayer)
            view.openVideoPlayer(trackID, view.StackView.view)
        else
            view.loadError = "このバージョンには動画プレーヤーがまだないため、動画を再生できません。"
    }

    background: PageBackground {}

    header: NavigationBar {
        page: view

        ToolButton {
            objectName: "toolbarImportButton"
            icon.name: SystemIcons.name("plus")
            icon.color: Theme.ink
            onClicked: view.popupImportMenu(this)
        }
    }

    LibraryController {
        id: controller

        library: view.library
        playlistStore: view.playlistStore
        onPlaybackRequested: (trackIDs, startIndex, autoplay) => view.playTracks(trackIDs, startIndex, autoplay)
        onVideoRequested: (trackID) => view.playVideo(trackID)
    }

    // From any tab or screen: the window shows this tab when the command comes.
    MacCommandListener {
        name: "MacCommand.addTrack"
        onPosted: view.openImporter(false)
    }

    Component {
        id: importMenuComponent

        ImportMenu {
            offersAppleMusic: view.appleMusicPicker !== null
            offersRecording: view.recordSheet !== null
            offersDropbox: view.dropboxSheet !== null
            onAudioFilesChosen: view.openImporter(false)
            onVideoSoundChosen: view.openImporter(true, true)
            onVideoFilesChosen: view.openImporter(true)
            onAppleMusicChosen: view.isPickingAppleMusic = true
            onRecordingChosen: view.isRecording = true
            onDropboxChosen: view.isBrowsingDropbox = true
        }
    }

    Component {
        id: trackMenuComponent

        TrackMenu {
            onEditRequested: (trackID) => view.trackForEditSheet = trackID
            onAddToPlaylistRequested: (trackID) => view.trackForPlaylistSheet = trackID
            onDeleteRequested: (trackID) => controller.deleteTrack(trackID)
        }
    }

    ListView {
        id: trackList

        objectName: "trackList"

        anchors.fill: parent
        model: controller.tracks
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        header: Column {
            width: trackList.width
            spacing: 16
            bottomPadding: 18

            LibraryBanner {
                width: parent.width
            }

            AbstractButton {
                id: addCard

                objectName: "addCard"
                x: 24
                width: parent.width - 48
                padding: 0
                onClicked: view.popupImportMenu(addCard)

                contentItem: Row {
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 13
                    bottomPadding: 13
                    spacing: 10

                    IconLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        icon.name: SystemIcons.name("plus.circle.fill")
                        icon.color: Theme.paper
                        icon.width: 22
                        icon.height: 22
                    }

                    Column {
                        Label {
                            text: "曲を追加"
                            color: Theme.paper
                            font.pixelSize: 14
                            font.weight: Font.Black
                        }
                        Label {
                            text: "ファイル・動画・Apple Music・録音・Dropbox"
                            color: Qt.rgba(Theme.paper.r, Theme.paper.g, Theme.paper.b, 0.75)
                            font.pixelSize: 10
                            font.bold: true
                        }
                    }
                }

                background: Rectangle {
                    color: Theme.accent
                    border.color: Theme.ink
                    border.width: 1.5
                    opacity: addCard.down ? 0.85 : 1
                }
            }

            Row {
                x: 24
                spacing: 10

                CounterChip {
                    objectName: "trackCounter"
                    count: controller.trackCount
                    label: "曲"
                }
                CounterChip {
                    objectName: "playlistCounter"
                    count: controller.playlistCount
                    label: "プレイリスト"
                }
            }

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "今日も1曲、耳コピしよう。"
                color: Theme.accent
                font.pixelSize: 12
                font.bold: true
                font.italic: true
            }
        }

        footer: ContentUnavailable {
            objectName: "emptyState"
            width: trackList.width
            visible: trackList.count === 0
            height: visible ? implicitHeight : 0
            title: "曲がありません"
            systemImage: "music.note"
            description: "上の「曲を追加」から音声ファイルを選んでください"
        }

        delegate: TrackCard {
            onClicked: controller.open(index)
            onEditRequested: view.trackForEditSheet = trackID
            onAddToPlaylistRequested: view.trackForPlaylistSheet = trackID
            onDeleteRequested: controller.deleteTrack(trackID)
            onContextMenuRequested: view.popupTrackMenu(trackID)
        }
    }

    Loader {
        id: editSheetLoader

        active: view.trackForEditSheet !== ""
        sourceComponent: EditTrackSheet {
            library: view.library
            trackID: view.trackForEditSheet
            onClosed: view.trackForEditSheet = ""
        }
    }

    Loader {
        id: playlistSheetLoader

        active: view.trackForPlaylistSheet !== "" && view.addToPlaylistSheet !== null
        sourceComponent: view.addToPlaylistSheet
        onLoaded: {
            item.library = Qt.binding(() => view.library)
            item.playlistStore = Qt.binding(() => view.playlistStore)
            item.trackID = Qt.binding(() => view.trackForPlaylistSheet)
            item.closed.connect(() => view.trackForPlaylistSheet = "")
        }
    }

    Loader {
        id: dropboxSheetLoader

        active: view.isBrowsingDropbox && view.dropboxSheet !== null
        sourceComponent: view.dropboxSheet
        onLoaded: {
            item.library = Qt.binding(() => view.library)
            item.closed.connect(() => view.isBrowsingDropbox = false)
        }
    }

    readonly property alias openDropboxSheet: dropboxSheetLoader.item

    Loader {
        id: appleMusicPickerLoader

        active: view.isPickingAppleMusic && view.appleMusicPicker !== null
        sourceComponent: view.appleMusicPicker
        onLoaded: {
            item.cancel.connect(() => view.isPickingAppleMusic = false)
            item.pick.connect(songs => {
                view.isPickingAppleMusic = false
                controller.importCollectionSongs(songs)
            })
        }
    }

    Loader {
        id: recordSheetLoader

        active: view.isRecording && view.recordSheet !== null
        sourceComponent: view.recordSheet
        onLoaded: {
            item.library = Qt.binding(() => view.library)
            item.closed.connect(() => view.isRecording = false)
        }
    }

    readonly property alias openAppleMusicPicker: appleMusicPickerLoader.item
    readonly property alias openRecordSheet: recordSheetLoader.item
    readonly property alias editSheet: editSheetLoader.item
    readonly property alias playlistSheet: playlistSheetLoader.item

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

    // Fills the page so the alert is sized by it.
    Loader {
        anchors.fill: parent
        active: controller.importError !== ""
        sourceComponent: AlertDialog {
            objectName: "importErrorAlert"
            title: "インポートに失敗しました"
            message: controller.importError
            Component.onCompleted: open()
            onDismissed: controller.clearImportError()
        }
    }

    // Fills the page so the alert is sized by it.
    Loader {
        anchors.fill: parent
        active: view.loadError !== ""
        sourceComponent: AlertDialog {
            objectName: "loadErrorAlert"
            title: "読み込みに失敗しました"
            message: view.loadError
            Component.onCompleted: open()
            onDismissed: view.loadError = ""
        }
    }

    readonly property alias progressOverlay: progressOverlayLoader.item

    Loader {
        id: progressOverlayLoader

        parent: Overlay.overlay
        anchors.fill: parent
        active: controller.isImportingFiles || controller.isExtractingVideo || controller.isImportingAppleMusicItem
        sourceComponent: ProgressOverlay {
            label: controller.isExtractingVideo ? "音声を抽出しています…" : "読み込んでいます…"
            detail: controller.isExtractingVideo ? Math.floor(controller.extractionProgress * 100) + "%"
                                                 : controller.importDoneCount + " / " + controller.importTotalCount
        }
    }
}
