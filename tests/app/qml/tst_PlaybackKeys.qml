import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.App
import Karvel.Ui

TestCase {
    id: testCase

    name: "PlaybackKeys"
    when: windowShown

    Component { id: appComponent; MusicApp {} }
    Component {
        id: fieldPage

        Page {
            property alias field: field

            TextField { id: field }
        }
    }
    Component {
        id: playerComponent

        Item {
            id: player

            property int toggles: 0
            property int seeks: 0
            property int skips: 0

            MacCommandListener { name: "MacCommand.togglePlayback"; onPosted: ++player.toggles }
            MacCommandListener { name: "MacCommand.seekBackward"; onPosted: ++player.seeks }
            MacCommandListener { name: "MacCommand.seekForward"; onPosted: ++player.seeks }
            MacCommandListener { name: "MacCommand.nextTrack"; onPosted: ++player.skips }
            MacCommandListener { name: "MacCommand.previousTrack"; onPosted: ++player.skips }
        }
    }

    function openApp() {
        const app = createTemporaryObject(appComponent, null)
        app.requestActivate()
        tryCompare(app, "active", true)
        return app
    }

    function test_spaceWithNoPlayerDoesNothing() {
        const app = openApp()
        const root = app.rootView
        compare(MacCommandBus.listenerCount("MacCommand.togglePlayback"), 0)
        // A focused tab button would be pressed by Space if the key reached it.
        root.tabBar.itemAt(2).forceActiveFocus()
        verify(root.tabBar.itemAt(2).activeFocus)

        keyClick(Qt.Key_Space)

        compare(root.rootState.selectedTab, 0)
        compare(root.libraryStack.depth, 1)
        compare(root.settingsStack.depth, 1)
    }

    function test_spaceReachesAShownPlayer() {
        openApp()
        const player = createTemporaryObject(playerComponent, testCase)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Space)
        compare(player.toggles, 2)
    }

    function test_aFocusedTextFieldKeepsItsTypingAndCursorKeys() {
        const app = openApp()
        const player = createTemporaryObject(playerComponent, testCase)
        const page = app.rootView.libraryStack.push(fieldPage)
        page.field.forceActiveFocus()
        verify(page.field.activeFocus)

        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_B)
        compare(page.field.text, "a b")

        keyClick(Qt.Key_Left)
        compare(page.field.cursorPosition, 2)
        keyClick(Qt.Key_Right)
        compare(page.field.cursorPosition, 3)
        keyClick(Qt.Key_Left, Qt.ControlModifier)
        compare(page.field.cursorPosition, 2, "word jumps stay with the field")
        keyClick(Qt.Key_Right, Qt.ControlModifier)
        compare(page.field.cursorPosition, 3)

        compare(player.toggles, 0)
        compare(player.seeks, 0)
        compare(player.skips, 0)

        page.field.focus = false
        app.contentItem.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(player.toggles, 1, "once the field lets go, Space is the command again")
    }
}
