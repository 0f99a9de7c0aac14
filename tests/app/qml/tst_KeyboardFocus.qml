import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.App
import Karvel.Ui
import KarvelTest.Player

TestCase {
    id: testCase

    name: "KeyboardFocus"
    when: windowShown

    Component { id: appComponent; MusicApp {} }
    Component {
        id: playerComponent

        Item {
            id: player

            property int toggles: 0

            MacCommandListener { name: "MacCommand.togglePlayback"; onPosted: ++player.toggles }
        }
    }

    property var app: null

    function init() {
        app = createTemporaryObject(appComponent, null, {width: 800, height: 600})
        verify(app)
        app.requestActivate()
        tryCompare(app, "active", true)
    }

    function isInside(item, ancestor) {
        for (let up = item; up; up = up.parent) {
            if (up === ancestor)
                return true
        }
        return false
    }

    function ringSurrounds(item) {
        const ring = app.focusRing
        verify(ring.visible, "the focus ring shows")
        const box = item.mapToItem(ring.parent, 0, 0, item.width, item.height)
        verify(ring.x <= box.x && ring.y <= box.y
               && ring.x + ring.width >= box.x + box.width && ring.y + ring.height >= box.y + box.height,
               "the ring surrounds " + item)
    }

    function test_spaceAfterLeavingTheSettingsPlaysInsteadOfTyping() {
        const root = app.rootView
        const player = createTemporaryObject(playerComponent, testCase)
        keyClick(Qt.Key_3, Qt.ControlModifier)
        const password = findChild(root.settingsStack.currentItem, "passwordField")
        verify(password)
        password.forceActiveFocus(Qt.MouseFocusReason)
        verify(password.activeFocus)

        keyClick(Qt.Key_1, Qt.ControlModifier)
        verify(!password.activeFocus, "the hidden field lets go")
        keyClick(Qt.Key_Space)
        compare(password.text, "")
        compare(player.toggles, 1)
    }

    function test_tabWalksTheLibraryThenTheTabsWithARing() {
        const root = app.rootView
        PlayerFixtures.addTone(root.library, {title: "鍵の歌", seconds: 1})
        const library = root.libraryStack.currentItem
        const addCard = findChild(library.trackList, "addCard")
        verify(!app.focusRing.visible, "no ring before the keyboard is used")

        keyClick(Qt.Key_Tab)
        verify(addCard.activeFocus, "the first stop is the import card")
        ringSurrounds(addCard)
        keyClick(Qt.Key_Tab)
        verify(library.searchField.activeFocus)
        keyClick(Qt.Key_Tab)
        verify(library.trackList.hasOwnFocus)
        ringSurrounds(findChild(library.trackList, "trackCard_0").contentItem)
        keyClick(Qt.Key_Tab)
        verify(isInside(app.activeFocusItem, root.tabBar), "after the rows come the tabs: " + app.activeFocusItem)
        ringSurrounds(app.activeFocusItem)

        // To the settings tab by the keyboard alone.
        while (app.activeFocusItem !== root.tabBar.itemAt(2))
            keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Space)
        compare(root.rootState.selectedTab, 2)
    }

    function test_tabLeavesThePasswordFieldForAShownControl() {
        const root = app.rootView
        keyClick(Qt.Key_3, Qt.ControlModifier)
        const settings = root.settingsStack.currentItem
        const password = findChild(settings, "passwordField")
        password.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        const next = app.activeFocusItem
        verify(next && next !== password, "focus moved on")
        verify(next.visible, "to a shown control: " + next)
        verify(isInside(next, settings) || isInside(next, root.tabBar), "in the settings tab or its tab bar: " + next)
        ringSurrounds(next)
    }
}
