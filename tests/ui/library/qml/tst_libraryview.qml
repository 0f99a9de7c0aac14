import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Ui
import Karvel.Library
import Karvel.Playlists

Item {
    id: root

    width: 600
    height: 900

    Component {
        id: stackComponent

        StackView {
            property alias view: libraryView
            property var playerCalls: []
            property var videoCalls: []

            anchors.fill: parent
            initialItem: LibraryView {
                id: libraryView
                addToPlaylistSheet: Component { AddToPlaylistSheet {} }
            }
        }
    }

    TestCase {
        name: "LibraryView"
        when: windowShown

        property var stores
        property var stack
        property var view

        function init() {
            stores = fixtures.makeStores()
            stack = createTemporaryObject(stackComponent, root)
            view = stack.view
            view.library = stores.library
            view.playlistStore = stores.playlistStore
            // A file dialog of an earlier test was a window of its own: shortcuts need this one active.
            root.Window.window.requestActivate()
            tryVerify(() => root.Window.window.active)
        }

        function withPlayers() {
            view.openPlayer = (ids, index, stackView) => stack.playerCalls.push({ids: ids, index: index, stackView: stackView})
            view.openVideoPlayer = (id, stackView) => stack.videoCalls.push({id: id, stackView: stackView})
        }

        function card(row) {
            view.trackList.positionViewAtIndex(row, ListView.Contain)
            const item = findChild(view.trackList, "trackCard_" + row)
            verify(item, "card " + row)
            return item
        }

        function counter(name) {
            view.trackList.positionViewAtBeginning()
            return findChild(view.trackList, name).count
        }

        function test_emptyLibraryShowsTheEmptyStateUntilATrackArrives() {
            const empty = findChild(view.trackList, "emptyState")
            verify(empty.visible)
            verify(empty.height > 0)
            compare(findChild(empty, "emptyStateTitle").text, "曲がありません")
            compare(counter("trackCounter"), 0)

            fixtures.addTrack(stores.library, {title: "はじめの曲"})
            tryVerify(() => !empty.visible)
            compare(view.trackList.count, 1)
            compare(counter("trackCounter"), 1)
        }

        function test_playlistCounterFollowsTheStore() {
            compare(counter("playlistCounter"), 0)
            fixtures.addPlaylist(stores.playlistStore, "練習", [])
            fixtures.addPlaylist(stores.playlistStore, "本番", [])
            compare(counter("playlistCounter"), 2)
        }

        function partsOf(row) {
            const line = card(row).subtitle
            const parts = []
            for (let i = 0; i < line.partItems.count; ++i) {
                const part = line.partItems.itemAt(i)
                parts.push(part.systemImage !== "" ? "image:" + part.systemImage : part.text)
            }
            return parts
        }

        function test_subtitlePartsInOrder_data() {
            return [
                {tag: "video with artist and lyrics", fields: {video: true, artist: "ヨルシカ", lyrics: "[00:01.00]a", duration: 75.9},
                 parts: ["image:film", "1:15", "・ヨルシカ", "image:text.quote"]},
                {tag: "plain audio", fields: {duration: 3600}, parts: ["60:00"]},
                {tag: "empty artist is left out", fields: {artist: "", duration: 5}, parts: ["0:05"]},
                {tag: "negative duration", fields: {duration: -1}, parts: ["--:--"]},
                {tag: "not a number", fields: {duration: NaN}, parts: ["--:--"]},
            ]
        }

        function test_subtitlePartsInOrder(data) {
            fixtures.addTrack(stores.library, data.fields)
            compare(partsOf(0), data.parts)
        }

        function test_tappingTheThirdRowPlaysTheWholeLibraryFromThere() {
            withPlayers()
            const ids = [
                fixtures.addTrack(stores.library, {title: "一"}),
                fixtures.addTrack(stores.library, {title: "二", video: true}),
                fixtures.addTrack(stores.library, {title: "三"}),
            ]
            mouseClick(card(2))
            compare(stack.playerCalls.length, 1)
            compare(stack.playerCalls[0].ids, ids)
            compare(stack.playerCalls[0].index, 2)
            compare(stack.playerCalls[0].stackView, stack)
            compare(stack.videoCalls.length, 0)
        }

        function test_tappingAVideoRowOpensTheVideoPlayerOnly() {
            withPlayers()
            fixtures.addTrack(stores.library, {title: "一"})
            const video = fixtures.addTrack(stores.library, {title: "動画", video: true})
            mouseClick(card(1))
            compare(stack.videoCalls.length, 1)
            compare(stack.videoCalls[0].id, video)
            compare(stack.playerCalls.length, 0)
        }

        function test_withoutAVideoPlayerAVideoRowExplainsWhy() {
            fixtures.addTrack(stores.library, {title: "動画", video: true})
            mouseClick(card(0))
            tryVerify(() => findChild(view, "loadErrorAlert") && findChild(view, "loadErrorAlert").opened)
            const alert = findChild(view, "loadErrorAlert")
            verify(alert.message.indexOf("動画") >= 0)
            alert.close()
            tryCompare(view, "loadError", "")
        }

        function swipeAndChoose(row, side, key) {
            const item = card(row)
            item.swipe.open(side)
            tryCompare(item.swipe, "position", side === SwipeDelegate.Right ? -1 : 1)
            const button = findChild(item, "swipeAction_" + key)
            verify(button, key)
            button.clicked()
        }

        // The delete dialog of the library, once open; says it names the song.
        function openedDeleteDialog(title) {
            const dialog = findChild(view, "deleteDialog")
            verify(dialog)
            tryCompare(dialog, "opened", true)
            verify(dialog.message.indexOf("「" + title + "」") >= 0, dialog.message)
            return dialog
        }

        function confirmDeletion(title) {
            mouseClick(findChild(openedDeleteDialog(title), "confirmButton"))
        }

        function test_trailingDeleteRemovesTheTrackAndKeepsATombstone() {
            const first = fixtures.addTrack(stores.library, {title: "残す"})
            const second = fixtures.addTrack(stores.library, {title: "消す"})
            swipeAndChoose(1, SwipeDelegate.Right, "delete")
            compare(view.trackList.count, 2, "nothing goes before the answer")
            confirmDeletion("消す")
            tryCompare(view.trackList, "count", 1)
            compare(Object.keys(fixtures.track(stores.library, second)).length, 0)
            verify(fixtures.isTombstoned(stores.library, second))
            compare(fixtures.track(stores.library, first).title, "残す")
        }

        function test_trailingAddOpensThePlaylistSheetForTheTrack() {
            const id = fixtures.addTrack(stores.library, {title: "曲"})
            swipeAndChoose(0, SwipeDelegate.Right, "add")
            compare(view.trackForPlaylistSheet, id)
            tryVerify(() => view.playlistSheet && view.playlistSheet.opened)
            view.playlistSheet.close()
            tryCompare(view, "trackForPlaylistSheet", "")
        }

        function test_leadingEditOpensTheEditor() {
            const id = fixtures.addTrack(stores.library, {title: "曲"})
            swipeAndChoose(0, SwipeDelegate.Left, "edit")
            compare(view.trackForEditSheet, id)
            tryVerify(() => view.editSheet && view.editSheet.opened)
            compare(view.editSheet.editor.title, "曲")
            view.editSheet.close()
            tryCompare(view, "trackForEditSheet", "")
        }

        function drag(item, from, to) {
            const y = item.height / 2
            mousePress(item, from, y)
            const steps = 12
            for (let i = 1; i <= steps; ++i)
                mouseMove(item, from + (to - from) * i / steps, y)
            mouseRelease(item, to, y)
        }

        function test_swipeByDistance_data() {
            return [
                {tag: "full trailing swipe deletes", from: 0.95, to: 0.05, deleted: true, editing: false},
                {tag: "full leading swipe opens the editor", from: 0.05, to: 0.95, deleted: false, editing: true},
                {tag: "short trailing swipe only shows the buttons", from: 0.95, to: 0.65, deleted: false, editing: false},
                {tag: "short leading swipe only shows the button", from: 0.05, to: 0.35, deleted: false, editing: false},
            ]
        }

        function test_swipeByDistance(data) {
            const id = fixtures.addTrack(stores.library, {title: "曲"})
            const item = card(0)
            drag(item, item.width * data.from, item.width * data.to)
            if (data.deleted) {
                confirmDeletion("曲")
                tryCompare(view.trackList, "count", 0)
                verify(fixtures.isTombstoned(stores.library, id))
                return
            }
            if (data.editing) {
                tryVerify(() => view.editSheet && view.editSheet.opened)
                compare(view.editSheet.editor.trackID, id)
            } else {
                tryVerify(() => item.swipe.complete)
                compare(view.trackForEditSheet, "")
            }
            compare(view.trackList.count, 1)
            verify(!fixtures.isTombstoned(stores.library, id))
        }

        function test_contextMenuEntries_data() {
            return [
                {tag: "edit", index: 0, text: "曲情報・歌詞を編集", field: "trackForEditSheet"},
                {tag: "add to playlist", index: 1, text: "プレイリストに追加", field: "trackForPlaylistSheet"},
                {tag: "delete", index: 2, text: "削除", field: ""},
            ]
        }

        function test_contextMenuEntries(data) {
            const id = fixtures.addTrack(stores.library, {title: "曲"})
            const item = card(0)
            mouseClick(item, item.width / 2, item.height / 2, Qt.RightButton)
            tryVerify(() => view.trackMenu && view.trackMenu.opened)
            const entry = view.trackMenu.itemAt(data.index)
            compare(entry.text, data.text)
            mouseClick(entry)
            if (data.field !== "") {
                compare(view[data.field], id)
                compare(view.trackList.count, 1)
            } else {
                confirmDeletion("曲")
                tryCompare(view.trackList, "count", 0)
                verify(fixtures.isTombstoned(stores.library, id))
            }
        }

        function test_cancellingTheDeleteDialogKeepsTheSong() {
            const id = fixtures.addTrack(stores.library, {title: "迷う"})
            swipeAndChoose(0, SwipeDelegate.Right, "delete")
            const dialog = openedDeleteDialog("迷う")
            verify(findChild(dialog, "cancelButton").activeFocus, "Return alone cancels")
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            compare(view.trackList.count, 1)
            verify(!fixtures.isTombstoned(stores.library, id))
        }

        function test_searchKeepsTheRowsThatMatchAndTheCounterKeepsTheLibrary() {
            fixtures.addTrack(stores.library, {title: "階段のうた", artist: "テスト歌手"})
            fixtures.addTrack(stores.library, {title: "Blue Moon", lyrics: "[00:01.00]のぼる朝"})
            fixtures.addTrack(stores.library, {title: "三曲目"})
            view.forceActiveFocus()
            keySequence(StandardKey.Find)
            const field = view.searchField
            verify(field.activeFocus, "Ctrl+F reaches the search field")
            keyClick("m")
            keyClick("o")
            tryCompare(view.trackList, "count", 1)
            compare(card(0).title, "Blue Moon")
            compare(counter("trackCounter"), 3)

            view.controller.searchText = "テスト"
            compare(field.text, "テスト")
            compare(view.trackList.count, 1)
            compare(card(0).title, "階段のうた")

            view.controller.searchText = "朝"
            compare(card(0).title, "Blue Moon")

            view.controller.searchText = "見当たらない"
            compare(view.trackList.count, 0)
            const empty = findChild(view.trackList, "emptyState")
            tryVerify(() => empty.visible)
            compare(findChild(empty, "emptyStateTitle").text, "見つかりません")

            field.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(view.trackList.count, 3, "Escape clears the search")
        }

        function test_theKeyboardWalksTheLibrary() {
            withPlayers()
            const ids = [fixtures.addTrack(stores.library, {title: "一"}), fixtures.addTrack(stores.library, {title: "二"})]
            const addCard = findChild(view.trackList, "addCard")
            addCard.forceActiveFocus(Qt.TabFocusReason)
            verify(addCard.visualFocus)

            keyClick(Qt.Key_Tab)
            verify(view.searchField.activeFocus, "the search field follows the card")
            keyClick(Qt.Key_Tab)
            verify(view.trackList.hasOwnFocus, "then the rows")
            compare(view.trackList.focusRingTarget, card(0).contentItem, "the ring marks the first row")

            keyClick(Qt.Key_Down)
            compare(view.trackList.keyboardRow, 1)
            compare(view.trackList.focusRingTarget, card(1).contentItem)
            keyClick(Qt.Key_Return)
            compare(stack.playerCalls.length, 1)
            compare(stack.playerCalls[0].index, 1)
            keyClick(Qt.Key_Space)
            compare(stack.playerCalls.length, 2, "Space opens the row too")

            keyClick(Qt.Key_Delete)
            const dialog = openedDeleteDialog("二")
            keyClick(Qt.Key_Backtab)
            verify(findChild(dialog, "confirmButton").activeFocus)
            keyClick(Qt.Key_Return)
            tryCompare(view.trackList, "count", 1)
            verify(fixtures.isTombstoned(stores.library, ids[1]))
            tryVerify(() => view.trackList.hasOwnFocus, 2000, "the keyboard is back in the list")
            // The rows are laid out anew after the deletion: the ring finds the first one when they are.
            tryVerify(() => view.trackList.focusRingTarget === card(0).contentItem, 2000, "the ring marks the first row")

            keyClick(Qt.Key_Backtab)
            verify(view.searchField.activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(addCard.activeFocus)
            keyClick(Qt.Key_Space)
            tryVerify(() => view.importMenu && view.importMenu.opened, 2000, "Space presses the card")
            view.importMenu.close()
        }

        function test_importGoesOnPastFailuresAndShowsEachAtTheEnd() {
            const files = [fixtures.makeTone("first.wav"), fixtures.makeBrokenAudio("second.mp3"), fixtures.makeTone("third.wav"),
                           fixtures.makeBrokenAudio("fourth.mp3")]
            view.controller.importFiles(files, false)
            tryCompare(view.controller, "isImportingFiles", false, 20000)
            compare(view.trackList.count, 2)
            compare(card(0).title, "first")
            compare(card(1).title, "third")
            const alert = findChild(view, "importErrorAlert")
            tryVerify(() => alert.opened)
            compare(alert.title, "インポートに失敗しました")
            const lines = alert.message.split("\n")
            compare(lines.length, 2, alert.message)
            verify(lines[0].indexOf("second") >= 0, alert.message)
            verify(lines[1].indexOf("fourth") >= 0, alert.message)
            alert.close()
            tryCompare(view.controller, "importError", "")
        }

        function test_addTrackCommandOpensTheAudioFileDialog() {
            MacCommandBus.post("MacCommand.addTrack")
            tryVerify(() => view.fileDialog.visible)
            verify(!view.fileDialog.asVideo)
            view.fileDialog.reject()
        }

        // Without a desktop portal: Qt's dialog, in Japanese, for several files, filters in words.
        function test_theFileDialogPicksSeveralFilesInJapaneseFromTheMusicOrVideosFolder_data() {
            return [
                { tag: "audio", asVideo: false, filter: "音声ファイル" },
                { tag: "video", asVideo: true, filter: "動画ファイル" },
            ]
        }

        function test_theFileDialogPicksSeveralFilesInJapaneseFromTheMusicOrVideosFolder(data) {
            view.openImporter(data.asVideo)
            tryVerify(() => fixtures.shownFileDialog().multipleFiles !== undefined, 5000, "Qt's dialog shows")
            const shown = fixtures.shownFileDialog()
            verify(shown.multipleFiles)
            compare(shown.filter, data.filter)
            compare(shown.accept.replace(/\(&.\)|&/g, ""), "開く")
            compare(shown.folder, ImportFileTypes.startFolder(data.asVideo))
            view.fileDialog.reject()
            tryVerify(() => fixtures.shownFileDialog().multipleFiles === undefined)
        }

        function test_importMenuHoldsOnlyWorkingEntries() {
            mouseClick(findChild(view, "toolbarImportButton"))
            tryVerify(() => view.importMenu && view.importMenu.opened)
            const menu = view.importMenu
            compare(menu.count, 3)
            compare(menu.itemAt(0).text, "ファイルから選択")
            compare(menu.itemAt(1).text, "動画から音声を抽出")
            compare(menu.itemAt(2).text, "動画をそのまま追加")
            menu.itemAt(2).triggered()
            tryVerify(() => view.fileDialog.visible)
            verify(view.fileDialog.asVideo)
            verify(!view.fileDialog.forExtraction)
            view.fileDialog.reject()
        }

        function test_theMenuIsAsWideAsItsLongestEntry() {
            view.musicCollectionSheet = dropboxStandIn
            view.dropboxSheet = dropboxStandIn
            mouseClick(findChild(view, "toolbarImportButton"))
            tryVerify(() => view.importMenu && view.importMenu.opened)
            const menu = view.importMenu
            compare(menu.itemAt(3).text, "ミュージックフォルダから選択")
            for (let i = 0; i < menu.count; ++i)
                verify(menu.itemAt(i).implicitWidth <= menu.width, menu.itemAt(i).text)
            menu.close()
        }

        function test_theMenuOffersDropboxOnlyWhenTheWindowPlugsItIn() {
            view.dropboxSheet = dropboxStandIn
            mouseClick(findChild(view, "toolbarImportButton"))
            tryVerify(() => view.importMenu && view.importMenu.opened)
            const menu = view.importMenu
            compare(menu.count, 4)
            compare(menu.itemAt(3).text, "Dropboxから選択")
            menu.itemAt(3).triggered()
            tryVerify(() => view.openDropboxSheet !== null, 2000, "the sheet opens")
            compare(view.openDropboxSheet.library, view.library)
            view.openDropboxSheet.close()
            tryVerify(() => !view.isBrowsingDropbox, 2000, "closing it ends the browsing")
        }

        function test_extractingTheSoundOfAVideoShowsTheOverlayAndAddsAnAudioTrack() {
            mouseClick(findChild(view, "toolbarImportButton"))
            tryVerify(() => view.importMenu && view.importMenu.opened)
            view.importMenu.itemAt(1).triggered()
            tryVerify(() => view.fileDialog.visible)
            verify(view.fileDialog.asVideo)
            verify(view.fileDialog.forExtraction)
            compare(view.fileDialog.folder, ImportFileTypes.startFolder(true))
            view.fileDialog.reject()

            view.fileDialog.videosForExtractionChosen([fixtures.makeVideo("clip.mp4")])
            verify(view.controller.isExtractingVideo)
            const overlay = view.progressOverlay
            verify(overlay)
            compare(overlay.label, "音声を抽出しています…")
            tryVerify(() => !view.controller.isExtractingVideo, 20000)
            compare(view.trackList.count, 1)
            verify(card(0).title.startsWith("動画から抽出 "), card(0).title)
            compare(view.controller.importError, "")
        }

        function test_aMovieWithoutSoundShowsTheExtractionErrorAndAddsNothing() {
            view.controller.extractAudioFromVideos([fixtures.makeBrokenAudio("noise.mp4")])
            tryVerify(() => findChild(view, "importErrorAlert") && findChild(view, "importErrorAlert").opened, 20000)
            const alert = findChild(view, "importErrorAlert")
            compare(alert.title, "インポートに失敗しました")
            verify(alert.message.startsWith("音声の抽出に失敗しました: 「noise.mp4」"), alert.message)
            compare(view.trackList.count, 0)
            alert.close()
        }
    }

    Component {
        id: dropboxStandIn

        Popup {
            property var library
            Component.onCompleted: open()
        }
    }
}
