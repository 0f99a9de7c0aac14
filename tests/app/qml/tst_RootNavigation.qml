import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.App
import Karvel.Ui

TestCase {
    id: testCase

    name: "RootNavigation"
    when: windowShown

    Component { id: appComponent; MusicApp {} }
    Component { id: detailPage; Page { title: "detail" } }

    function openApp() {
        const app = createTemporaryObject(appComponent, null)
        verify(app)
        app.requestActivate()
        tryCompare(app, "active", true)
        return app
    }

    function test_showCommandsSwitchTabsWithoutTouchingTheStacks() {
        const app = openApp()
        const root = app.rootView
        root.libraryStack.push(detailPage)
        root.libraryStack.push(detailPage)
        const deepPage = root.libraryStack.currentItem
        compare(root.libraryStack.depth, 3)

        keyClick(Qt.Key_2, Qt.ControlModifier)
        compare(root.rootState.selectedTab, 1)
        compare(root.tabBar.currentIndex, 1)
        verify(root.playlistsStack.visible)
        verify(!root.libraryStack.visible)
        compare(root.libraryStack.depth, 3)

        keyClick(Qt.Key_3, Qt.ControlModifier)
        compare(root.rootState.selectedTab, 2)

        keyClick(Qt.Key_1, Qt.ControlModifier)
        compare(root.rootState.selectedTab, 0)
        verify(root.libraryStack.visible)
        compare(root.libraryStack.depth, 3)
        compare(root.libraryStack.currentItem, deepPage)
    }

    function test_thePlayersEditButtonOpensTheTrackEditor() {
        const app = openApp()
        const stack = app.rootView.libraryStack
        app.openPlayer([], 0, stack)
        compare(stack.depth, 2)
        const trackID = "0E7B9C1A-3F2D-4C5B-9A8E-7D6C5B4A3F2E"
        stack.currentItem.editTrackRequested(trackID)
        const sheet = findChild(app, "editTrackSheet")
        verify(sheet, "the track editor")
        compare(sheet.trackID, trackID)
        tryCompare(sheet, "opened", true)
        sheet.close()
        tryVerify(() => findChild(app, "editTrackSheet") === null, 2000, "the editor is gone once closed")
    }

    function test_tappingATabSelectsItAndKeepsTheOtherStacks() {
        const app = openApp()
        const root = app.rootView
        root.playlistsStack.push(detailPage)

        mouseClick(root.tabBar.itemAt(1))
        compare(root.rootState.selectedTab, 1)
        mouseClick(root.tabBar.itemAt(0))
        compare(root.rootState.selectedTab, 0)
        compare(root.playlistsStack.depth, 2)

        keyClick(Qt.Key_2, Qt.ControlModifier)
        compare(root.tabBar.currentIndex, 1, "the tab bar follows the commands after a tap")
    }

    function test_eachTabShowsItsTitledRootPage() {
        const app = openApp()
        const root = app.rootView
        const stacks = [root.libraryStack, root.playlistsStack, root.settingsStack]
        const titles = ["ライブラリ", "プレイリスト", "設定"]
        for (let index = 0; index < 3; ++index) {
            compare(stacks[index].depth, 1)
            compare(stacks[index].currentItem.title, titles[index])
            compare(root.tabBar.itemAt(index).text, titles[index])
            verify(root.tabBar.itemAt(index).icon.name !== "")
        }
        verify(root.library !== null)
        verify(root.playlistStore !== null)
    }
}
