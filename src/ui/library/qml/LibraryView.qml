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

    property Library library
    property PlaylistStore playlistStore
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
    property Component musicCollectionSheet: null
    property bool isPickingMusicCollection: false
    property Component recordSheet: null
    property bool isRecording: false

    // What to tell after an import (such as the practice data a song imported again got back),
    // shown under the add card until tapped or for eight seconds; then importNoteDismissed.
    property string importNote: ""
    signal importNoteDismissed()

    property string trackForEditSheet: ""
    property string trackForPlaylistSheet: ""
    property string loadError: ""
    // Set by the list's header, which the list makes.
    property TextField searchField: null

    readonly property alias controller: controller
    readonly property alias trackList: trackList
    // Made on first use: none of them shows on the first frame, and the file dialog's module
    // is loaded only then.
    property ImportMenu importMenu: null
    property TrackMenu trackMenu: null
    property ImportFileDialog fileDialog: null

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

    // Every way of deleting comes here: nothing is deleted until the dialog is confirmed.
    function askToDelete(trackID) {
        deleteDialog.trackID = trackID
        deleteDialog.returnsToList = trackList.hasOwnFocus
        deleteDialog.open()
    }

    function focusSearch() {
        trackList.positionViewAtBeginning()
        trackList.isAtTop = true
        view.searchField.forceActiveFocus(Qt.ShortcutFocusReason)
        view.searchField.selectAll()
    }

    // Tab, Down or Return in the search field go on to the rows it kept.
    function focusRowsFrom(event) {
        event.accepted = trackList.count > 0
        if (!event.accepted)
            return
        trackList.forceActiveFocus(Qt.TabFocusReason)
        // The header's field still holds the list's inner focus: it lets go, so the list
        // itself takes the keys.
        if (Window.activeFocusItem !== trackList)
            Window.activeFocusItem.focus = false
    }

    // Tab from the rows leaves the list, past the controls in its header.
    function focusPastList() {
        const isInList = item => {
            for (let up = item; up; up = up.parent) {
                if (up === trackList)
                    return true
            }
            return false
        }
        let next = trackList.nextItemInFocusChain(true)
        const first = next
        while (next && isInList(next)) {
            next = next.nextItemInFocusChain(true)
            if (next === first)
                return
        }
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    // The openers are functions the window plugs in; Qt 6.4 has no typed property for them.
    function playTracks(trackIDs, startIndex, autoplay) {
        if (view.openPlayer)
            view.openPlayer(trackIDs, startIndex, view.StackView.view, autoplay === true) // qmllint disable type
        else
            view.loadError = "プレーヤーを開けませんでした。"
    }

    function playVideo(trackID) {
        if (view.openVideoPlayer)
            view.openVideoPlayer(trackID, view.StackView.view) // qmllint disable type
        else
            view.loadError = "このバージョンには動画プレーヤーがまだないため、動画を再生できません。"
    }

    background: PageBackground {}

    header: NavigationBar {
        page: view

        // The keyboard reaches the same menu by the "曲を追加" card.
        ToolButton {
            objectName: "toolbarImportButton"
            focusPolicy: Qt.NoFocus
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

    Shortcut {
        sequence: StandardKey.Find
        enabled: view.visible && view.StackView.status === StackView.Active
        onActivated: view.focusSearch()
    }

    Component {
        id: importMenuComponent

        ImportMenu {
            offersMusicCollection: view.musicCollectionSheet !== null
            offersRecording: view.recordSheet !== null
            offersDropbox: view.dropboxSheet !== null
            onAudioFilesChosen: view.openImporter(false)
            onVideoSoundChosen: view.openImporter(true, true)
            onVideoFilesChosen: view.openImporter(true)
            onMusicCollectionChosen: view.isPickingMusicCollection = true
            onRecordingChosen: view.isRecording = true
            onDropboxChosen: view.isBrowsingDropbox = true
        }
    }

    Component {
        id: trackMenuComponent

        TrackMenu {
            onEditRequested: (trackID) => view.trackForEditSheet = trackID
            onAddToPlaylistRequested: (trackID) => view.trackForPlaylistSheet = trackID
            onDeleteRequested: (trackID) => view.askToDelete(trackID)
        }
    }

    ListView {
        id: trackList

        objectName: "trackList"

        // The row the keyboard is on. The list's own current item is left unset: Qt's list
        // hands its current row the focus, taking it from the fields in its header.
        property int keyboardRow: 0
        property TrackCard keyboardRowItem: null
        // Outlined by the window's focus ring while the keyboard is in the list: the card,
        // without the row's margins.
        readonly property Item focusRingTarget: hasOwnFocus && keyboardRowItem ? keyboardRowItem.contentItem : null
        // Keys reach the list also from the controls in its header: it answers only its own.
        readonly property bool hasOwnFocus: activeFocus && Window.activeFocusItem === trackList

        function moveKeyboardRow(row) {
            keyboardRow = Math.max(0, Math.min(row, count - 1))
            positionViewAtIndex(keyboardRow, ListView.Contain)
            isAtTop = atYBeginning
            keyboardRowItem = itemAtIndex(keyboardRow)
        }

        anchors.fill: parent
        model: controller.tracks
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: -1
        keyNavigationEnabled: false
        ScrollBar.vertical: ScrollBar {}

        onHasOwnFocusChanged: if (hasOwnFocus) moveKeyboardRow(keyboardRow)
        onCountChanged: if (hasOwnFocus) moveKeyboardRow(keyboardRow)
        // Rows are reused while scrolling: the mark follows the row, not the item.
        onContentYChanged: if (hasOwnFocus) keyboardRowItem = itemAtIndex(keyboardRow)

        // Space opens the row here rather than playing: no player is shown over the library.
        Keys.onShortcutOverride: event => event.accepted = hasOwnFocus && event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
        Keys.onPressed: event => {
            if (!hasOwnFocus || count === 0) {
                event.accepted = false
                return
            }
            const rowsPerPage = Math.max(1, Math.floor(height / 80))
            const asksForMenu = event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier)
            event.accepted = true
            if (event.key === Qt.Key_Down)
                moveKeyboardRow(keyboardRow + 1)
            else if (event.key === Qt.Key_Up)
                moveKeyboardRow(keyboardRow - 1)
            else if (event.key === Qt.Key_PageDown)
                moveKeyboardRow(keyboardRow + rowsPerPage)
            else if (event.key === Qt.Key_PageUp)
                moveKeyboardRow(keyboardRow - rowsPerPage)
            else if (event.key === Qt.Key_Home)
                moveKeyboardRow(0)
            else if (event.key === Qt.Key_End)
                moveKeyboardRow(count - 1)
            else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                controller.open(keyboardRow)
            else if (event.key === Qt.Key_Delete)
                view.askToDelete(keyboardRowItem.trackID)
            else if (asksForMenu)
                view.popupTrackMenu(keyboardRowItem.trackID)
            else if (event.key === Qt.Key_Tab)
                view.focusPastList()
            else if (event.key === Qt.Key_Backtab)
                view.searchField.forceActiveFocus(Qt.BacktabFocusReason)
            else
                event.accepted = false
        }

        // Whether the list shows its top; a header that grows or shrinks (a resize, the
        // window's scale) keeps it shown rather than leaving the list scrolled into it.
        property bool isAtTop: true
        onMovementEnded: isAtTop = atYBeginning

        header: Column {
            width: trackList.width
            spacing: 16
            bottomPadding: 18
            onHeightChanged: if (trackList.isAtTop) trackList.positionViewAtBeginning()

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
                            text: "ファイル・動画・ミュージックフォルダ・録音・Dropbox"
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

            AbstractButton {
                id: importNoteCard

                objectName: "importNote"
                x: 24
                width: parent.width - 48
                visible: view.importNote !== ""
                padding: 10
                onClicked: view.importNoteDismissed()

                contentItem: Label {
                    text: view.importNote
                    color: Theme.ink
                    font.pixelSize: 12
                    font.bold: true
                    wrapMode: Text.Wrap
                }

                background: Rectangle {
                    color: Theme.paper
                    border.color: Theme.accent
                    border.width: 1.5
                }

                Timer {
                    running: importNoteCard.visible
                    interval: 8000
                    onTriggered: view.importNoteDismissed()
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

            TextField {
                id: searchField

                objectName: "searchField"
                x: 24
                width: parent.width - 48
                placeholderText: "曲名・アーティスト・歌詞で検索（Ctrl+F）"
                text: controller.searchText
                onTextEdited: controller.searchText = text
                Component.onCompleted: view.searchField = searchField
                Keys.onTabPressed: event => view.focusRowsFrom(event)
                Keys.onDownPressed: event => view.focusRowsFrom(event)
                Keys.onReturnPressed: event => view.focusRowsFrom(event)
                Keys.onEscapePressed: event => {
                    event.accepted = text !== ""
                    controller.searchText = ""
                }
            }
        }

        footer: ContentUnavailable {
            objectName: "emptyState"
            width: trackList.width
            visible: trackList.count === 0
            height: visible ? implicitHeight : 0
            title: controller.searchText === "" ? "曲がありません" : "見つかりません"
            systemImage: controller.searchText === "" ? "music.note" : "magnifyingglass"
            description: controller.searchText === "" ? "上の「曲を追加」から音声ファイルを選んでください"
                                                      : "「" + controller.searchText + "」に一致する曲はありません"
        }

        delegate: TrackCard {
            onClicked: controller.open(index)
            onEditRequested: view.trackForEditSheet = trackID
            onAddToPlaylistRequested: view.trackForPlaylistSheet = trackID
            onDeleteRequested: view.askToDelete(trackID)
            onContextMenuRequested: view.popupTrackMenu(trackID)
        }
    }

    ConfirmDialog {
        id: deleteDialog

        property string trackID
        property bool returnsToList: false

        objectName: "deleteDialog"
        title: "曲を削除しますか？"
        message: controller.deletionMessage(trackID)
        actionText: "削除"
        onConfirmed: controller.deleteTrack(trackID)
        onClosed: if (returnsToList) trackList.forceActiveFocus(Qt.TabFocusReason)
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
        id: musicCollectionSheetLoader

        active: view.isPickingMusicCollection && view.musicCollectionSheet !== null
        sourceComponent: view.musicCollectionSheet
        // The picker belongs to another feature, whose type this screen may not name.
        onLoaded: {
            // qmllint disable type
            item.cancel.connect(() => view.isPickingMusicCollection = false)
            item.pick.connect(songs => {
                view.isPickingMusicCollection = false
                controller.importMusicCollectionSongs(songs)
            })
            // qmllint enable type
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

    readonly property alias openMusicCollectionSheet: musicCollectionSheetLoader.item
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
        active: controller.isImportingFiles || controller.isExtractingVideo || controller.isImportingMusicCollectionSong
        sourceComponent: ProgressOverlay {
            label: controller.isExtractingVideo ? "音声を抽出しています…" : "読み込んでいます…"
            detail: controller.isExtractingVideo ? Math.floor(controller.extractionProgress * 100) + "%"
                                                 : controller.importDoneCount + " / " + controller.importTotalCount
        }
    }
}
