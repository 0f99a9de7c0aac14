import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Library
import Karvel.Playlists

Item {
    id: root

    width: 600
    height: 900

    Component {
        id: stackComponent

        StackView {
            property alias view: playlistsView
            property var playerCalls: []

            anchors.fill: parent
            initialItem: PlaylistsView {
                id: playlistsView
            }
        }
    }

    Component {
        id: sheetComponent

        AddToPlaylistSheet {}
    }

    TestCase {
        name: "PlaylistScreens"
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
            view.openPlayer = (ids, index, stackView) => stack.playerCalls.push({ids: ids, index: index})
        }

        function row(list, index) {
            list.positionViewAtIndex(index, ListView.Contain)
            const item = findChild(list, "playlistRow_" + index)
            verify(item, "row " + index)
            return item
        }

        function createThroughDialog(dialog, name) {
            dialog.open()
            tryVerify(() => dialog.opened)
            compare(dialog.nameField.text, "")
            dialog.nameField.text = name
            dialog.accept()
            tryVerify(() => !dialog.visible)
        }

        function test_bannerCountsPlaylistsAndRowsCountTheirIds() {
            const empty = findChild(view.playlistList, "emptyState")
            verify(empty.visible)
            compare(findChild(view.playlistList, "playlistCountLabel").text, "0件")

            const kept = fixtures.addTrack(stores.library, {title: "一"})
            const gone = fixtures.addTrack(stores.library, {title: "二"})
            fixtures.addPlaylist(stores.playlistStore, "練習", [kept, gone])
            fixtures.deleteTrack(stores.library, gone)
            verify(!empty.visible)
            compare(findChild(view.playlistList, "playlistCountLabel").text, "1件")
            compare(row(view.playlistList, 0).trackCount, 2)
        }

        // The button behind a trailing swipe, or a full swipe across the row.
        function swipeDelete(item, gesture) {
            if (gesture === "full swipe") {
                const y = item.height / 2
                mousePress(item, item.width * 0.95, y)
                for (let i = 1; i <= 12; ++i)
                    mouseMove(item, item.width * (0.95 - 0.9 * i / 12), y)
                mouseRelease(item, item.width * 0.05, y)
                return
            }
            item.swipe.open(SwipeDelegate.Right)
            tryCompare(item.swipe, "position", -1)
            findChild(item, "swipeAction_delete").clicked()
        }

        function gestures_data() {
            return [{tag: "button", gesture: "button"}, {tag: "full swipe", gesture: "full swipe"}]
        }

        function test_swipeDeletesThePlaylist_data() {
            return gestures_data()
        }

        function test_swipeDeletesThePlaylist(data) {
            const id = fixtures.addPlaylist(stores.playlistStore, "消す", [])
            swipeDelete(row(view.playlistList, 0), data.gesture)
            tryCompare(view.playlistList, "count", 0)
            compare(Object.keys(fixtures.playlist(stores.playlistStore, id)).length, 0)
        }

        function test_createDialog_data() {
            return [
                {tag: "blank name", name: "   ", created: 0},
                {tag: "a name", name: "朝練", created: 1},
            ]
        }

        function test_createDialog(data) {
            mouseClick(findChild(view, "createButton"))
            tryVerify(() => view.createDialog && view.createDialog.opened)
            createThroughDialog(view.createDialog, data.name)
            compare(view.playlistList.count, data.created)
            view.createDialog.open()
            tryVerify(() => view.createDialog.opened)
            compare(view.createDialog.nameField.text, "")
            view.createDialog.reject()
        }

        function test_detailSkipsDeletedTracksAndPlaysFromTheTappedRow() {
            const a = fixtures.addTrack(stores.library, {title: "一"})
            const b = fixtures.addTrack(stores.library, {title: "二"})
            const c = fixtures.addTrack(stores.library, {title: "三"})
            fixtures.addPlaylist(stores.playlistStore, "練習", [a, b, c])
            fixtures.deleteTrack(stores.library, b)
            mouseClick(row(view.playlistList, 0))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            const detail = stack.currentItem
            compare(detail.title, "練習")
            compare(detail.trackList.count, 2)
            mouseClick(findChild(detail.trackList, "trackRow_1"))
            compare(stack.playerCalls.length, 1)
            compare(stack.playerCalls[0].ids, [a, c])
            compare(stack.playerCalls[0].index, 1)
        }

        function test_detailFollowsADeletedPlaylist() {
            const a = fixtures.addTrack(stores.library, {title: "一"})
            const id = fixtures.addPlaylist(stores.playlistStore, "練習", [a])
            view.openPlaylist(id)
            tryCompare(stack, "depth", 2)
            const detail = stack.currentItem
            compare(detail.trackList.count, 1)
            view.controller.deletePlaylist(id)
            compare(detail.title, "プレイリスト")
            tryCompare(detail.trackList, "count", 0)
            tryVerify(() => findChild(detail.trackList, "emptyState").visible)
        }

        function test_detailSwipeRemovesTheTrackFromThePlaylist_data() {
            return gestures_data()
        }

        function test_detailSwipeRemovesTheTrackFromThePlaylist(data) {
            const a = fixtures.addTrack(stores.library, {title: "一"})
            const b = fixtures.addTrack(stores.library, {title: "二"})
            const id = fixtures.addPlaylist(stores.playlistStore, "練習", [a, b])
            view.openPlaylist(id)
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            swipeDelete(findChild(stack.currentItem.trackList, "trackRow_0"), data.gesture)
            tryVerify(() => fixtures.playlist(stores.playlistStore, id).trackIDs.length === 1)
            compare(fixtures.playlist(stores.playlistStore, id).trackIDs, [b])
            verify(Object.keys(fixtures.track(stores.library, a)).length > 0)
        }

        function test_sheetTogglesMembership() {
            const track = fixtures.addTrack(stores.library, {title: "曲"})
            const id = fixtures.addPlaylist(stores.playlistStore, "練習", [])
            const sheet = createTemporaryObject(sheetComponent, root,
                {library: stores.library, playlistStore: stores.playlistStore, trackID: track})
            tryVerify(() => sheet.opened)
            const mark = () => findChild(row(sheet.playlistList, 0), "mark")
            const before = fixtures.playlist(stores.playlistStore, id).modifiedAt
            verify(!mark().checked)

            row(sheet.playlistList, 0).clicked()
            compare(fixtures.playlist(stores.playlistStore, id).trackIDs, [track])
            verify(mark().checked)
            const middle = fixtures.playlist(stores.playlistStore, id).modifiedAt

            row(sheet.playlistList, 0).clicked()
            compare(fixtures.playlist(stores.playlistStore, id).trackIDs, [])
            verify(!mark().checked)
            const after = fixtures.playlist(stores.playlistStore, id).modifiedAt
            verify(middle > before)
            verify(after > middle)
            verify(sheet.visible)
        }

        // The tombstone file turned into a folder makes every save fail while the playlists
        // still read, so the screen can show that nothing changed.
        function test_aFailedSaveShowsItsAlertAndChangesNothing_data() {
            return [
                {tag: "sheet toggle", screen: "sheet", inPlaylist: false,
                 act: (sheet) => row(sheet.playlistList, 0).clicked()},
                {tag: "sheet create", screen: "sheet", inPlaylist: false,
                 act: (sheet) => createThroughDialog(sheet.createDialog, "新しい")},
                {tag: "detail remove", screen: "detail", inPlaylist: true,
                 act: (detail) => swipeDelete(findChild(detail.trackList, "trackRow_0"), "button")},
            ]
        }

        function test_aFailedSaveShowsItsAlertAndChangesNothing(data) {
            const track = fixtures.addTrack(stores.library, {title: "曲"})
            const id = fixtures.addPlaylist(stores.playlistStore, "練習", data.inPlaylist ? [track] : [])
            let screen
            if (data.screen === "sheet") {
                screen = createTemporaryObject(sheetComponent, root,
                    {library: stores.library, playlistStore: stores.playlistStore, trackID: track})
                tryVerify(() => screen.opened)
            } else {
                view.openPlaylist(id)
                tryCompare(stack, "depth", 2)
                tryCompare(stack, "busy", false)
                screen = stack.currentItem
            }
            const before = fixtures.playlist(stores.playlistStore, id)
            fixtures.replaceWithFolder(stores.playlistStore, "playlists-tombstones.json")

            data.act(screen)
            tryVerify(() => findChild(screen, "saveErrorAlert") && findChild(screen, "saveErrorAlert").opened)
            const alert = findChild(screen, "saveErrorAlert")
            compare(alert.title, "保存に失敗しました")
            compare(alert.message, screen.controller.saveError)
            verify(alert.message.indexOf("playlists-tombstones.json") >= 0, alert.message)
            const ok = alert.standardButton(Dialog.Ok)
            verify(ok)
            compare(ok.text, "OK")

            const after = fixtures.playlist(stores.playlistStore, id)
            compare(after.trackIDs, before.trackIDs)
            compare(after.modifiedAt, before.modifiedAt)
            compare(view.playlistList.count, 1)

            mouseClick(ok)
            tryCompare(screen.controller, "saveError", "")
            tryVerify(() => !alert.visible)
            verify(screen.visible)
        }

        function test_sheetCreatesEmptyPlaylistsOnly_data() {
            return [
                {tag: "blank name", name: " ", created: 0},
                {tag: "a name", name: "新しい", created: 1},
            ]
        }

        function test_sheetCreatesEmptyPlaylistsOnly(data) {
            const track = fixtures.addTrack(stores.library, {title: "曲"})
            const sheet = createTemporaryObject(sheetComponent, root,
                {library: stores.library, playlistStore: stores.playlistStore, trackID: track})
            tryVerify(() => sheet.opened)
            verify(findChild(sheet.playlistList, "emptyState").visible)
            createThroughDialog(sheet.createDialog, data.name)
            compare(sheet.playlistList.count, data.created)
            if (data.created > 0)
                verify(!findChild(row(sheet.playlistList, 0), "mark").checked)
            sheet.createDialog.open()
            tryVerify(() => sheet.createDialog.opened)
            compare(sheet.createDialog.nameField.text, "")
        }
    }
}
