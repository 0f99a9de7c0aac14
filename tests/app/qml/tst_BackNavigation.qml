import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.App
import Karvel.Ui
import KarvelTest.Player

TestCase {
    id: testCase

    name: "BackNavigation"
    when: windowShown

    Component { id: appComponent; MusicApp {} }

    property var app: null

    function init() {
        app = createTemporaryObject(appComponent, null)
        verify(app)
        app.requestActivate()
        tryCompare(app, "active", true)
    }

    // Tracks and a playlist of them in the window's own stores.
    function addSongs() {
        const library = app.rootView.library
        const first = PlayerFixtures.addTone(library, { title: "朝の歌", seconds: 2 })
        const second = PlayerFixtures.addTone(library, { title: "夜の歌", seconds: 2 })
        PlayerFixtures.addPlaylist(app.rootView.playlistStore, "朝練", [first, second])
    }

    function settled(stack) {
        tryVerify(() => !stack.busy, 5000, "the stack's transition ends")
        return stack.currentItem
    }

    function backButton(page) {
        const button = findChild(page.header, "backButton")
        verify(button, "a back control in the navigation bar")
        return button
    }

    function openFirstSong(stack, rowPrefix) {
        tryVerify(() => findChild(stack.currentItem, rowPrefix + "0") !== null, 5000, rowPrefix + "0")
        const row = findChild(stack.currentItem, rowPrefix + "0")
        waitForRendering(row)
        const depth = stack.depth
        mouseClick(row)
        tryCompare(stack, "depth", depth + 1, 5000, "tapping " + rowPrefix + "0 pushes a screen")
        return settled(stack)
    }

    function test_aLearnerWalksIntoPlayersAndBackOut() {
        addSongs()
        const root = app.rootView
        const library = root.libraryStack

        const player = openFirstSong(library, "trackCard_")
        compare(library.depth, 2, "tapping a song opens the player")
        const back = backButton(player)
        verify(back.visible)
        compare(back.Accessible.name, "戻る")
        compare(back.icon.name, "go-previous-symbolic")
        mouseClick(back)
        settled(library)
        compare(library.depth, 1, "the back control returns to the list")
        verify(!backButton(library.currentItem).visible, "the root screen offers no way back")

        mouseClick(root.tabBar.itemAt(1))
        const playlists = root.playlistsStack
        const detail = openFirstSong(playlists, "playlistRow_")
        compare(playlists.depth, 2)
        compare(findChild(detail.header, "titleLabel").text, "朝練")
        verify(detail.header.height >= 40, "the bar has a height of its own")
        tryVerify(() => findChild(detail.trackList, "trackRow_0") !== null, 5000)
        const firstRow = findChild(detail.trackList, "trackRow_0")
        verify(firstRow.mapToItem(detail, 0, 0).y >= 0, "the first row starts below the bar, not under it")

        mouseClick(firstRow)
        const playlistPlayer = settled(playlists)
        compare(playlists.depth, 3)
        mouseClick(backButton(playlistPlayer))
        settled(playlists)
        compare(playlists.depth, 2)
        mouseClick(backButton(playlists.currentItem))
        settled(playlists)
        compare(playlists.depth, 1)
    }

    function test_otherWaysBack_data() {
        return [
            { tag: "Alt+Left", way: "key" },
            { tag: "the mouse's back button", way: "mouse" },
            { tag: "the tab that is already shown", way: "tab" },
        ]
    }

    function test_otherWaysBack(data) {
        addSongs()
        const root = app.rootView
        const library = root.libraryStack
        openFirstSong(library, "trackCard_")
        compare(library.depth, 2)

        if (data.way === "key")
            keyClick(Qt.Key_Left, Qt.AltModifier)
        else if (data.way === "mouse")
            mouseClick(library.currentItem, 20, 200, Qt.BackButton)
        else
            mouseClick(root.tabBar.itemAt(0))
        settled(library)
        compare(library.depth, 1)
        compare(root.rootState.selectedTab, 0)
    }

    function test_aPlayerInAHiddenTabStopsAndStopsListening() {
        addSongs()
        const root = app.rootView
        const player = openFirstSong(root.libraryStack, "trackCard_")
        tryVerify(() => player.engine.duration > 0, 10000, "the song is loaded")
        player.session.queue.togglePlayback()
        tryVerify(() => player.engine.isPlaying, 5000)
        compare(MacCommandBus.listenerCount("MacCommand.togglePlayback"), 1)

        keyClick(Qt.Key_2, Qt.ControlModifier)
        tryVerify(() => !player.engine.isPlaying, 5000, "leaving the tab stops the player")
        compare(MacCommandBus.listenerCount("MacCommand.togglePlayback"), 0, "a hidden player answers no command")
        keyClick(Qt.Key_Space)
        wait(100)
        verify(!player.engine.isPlaying, "Space does not reach the hidden player")

        keyClick(Qt.Key_1, Qt.ControlModifier)
        compare(MacCommandBus.listenerCount("MacCommand.togglePlayback"), 1)
        tryVerify(() => player.engine.duration > 0, 10000, "coming back finds the song in place")
        verify(!player.engine.isPlaying, "and does not start it by itself")
    }

    function test_theLibraryIsWhereItWasLeftAfterEachBack() {
        const library = app.rootView.library
        for (let i = 0; i < 14; ++i)
            PlayerFixtures.addTone(library, { title: "歌 " + i, seconds: 1 })
        const stack = app.rootView.libraryStack
        const list = stack.currentItem.trackList
        list.contentY = list.originY + 300
        const scrolled = list.contentY
        for (let round = 0; round < 3; ++round) {
            list.positionViewAtIndex(6, ListView.Contain)
            const before = list.contentY
            const row = findChild(list, "trackCard_6")
            waitForRendering(row)
            mouseClick(row)
            tryCompare(stack, "depth", 2)
            settled(stack)
            keyClick(Qt.Key_Left, Qt.AltModifier)
            settled(stack)
            compare(stack.depth, 1)
            compare(list.contentY, before, "round " + round)
        }
    }

    function test_theLibraryShowsItsBannerAfterAResize() {
        const list = app.rootView.libraryStack.currentItem.trackList
        for (const width of [1920, 600, 1366, 800]) {
            app.width = width
            tryVerify(() => list.headerItem.width === list.width)
            waitForRendering(list)
            compare(list.contentY, list.originY, "at " + width + " the list starts at its banner")
        }
    }

    function test_addTrackFromAnyTabShowsTheLibraryAndItsFileDialog() {
        const root = app.rootView
        keyClick(Qt.Key_2, Qt.ControlModifier)
        compare(root.rootState.selectedTab, 1)
        keyClick(Qt.Key_O, Qt.ControlModifier)
        compare(root.rootState.selectedTab, 0)
        const libraryView = root.libraryStack.get(0)
        tryVerify(() => libraryView.fileDialog !== null && libraryView.fileDialog.visible, 5000, "the file dialog opens")
        libraryView.fileDialog.close()
    }
}
