import QtQuick
import QtTest
import Karvel.App
import Karvel.Ui

// On X with a window manager: the menu bar's fault shows only where the pointer hovers.
TestCase {
    name: "MenuBar"
    when: windowShown

    Component { id: appComponent; MusicApp {} }

    function test_aMenuClosedByEscapeOpensAtTheNextClick() {
        const app = createTemporaryObject(appComponent, null)
        app.requestActivate()
        tryCompare(app, "active", true)
        const title = app.menuBar.itemAt(0)
        const menu = app.menuBar.menuAt(0)
        // The pointer rests on the title throughout, as it does after a click.
        mouseMove(title)
        tryVerify(() => title.hovered)
        for (let round = 0; round < 3; ++round) {
            mouseClick(title)
            tryCompare(menu, "opened", true, 2000, "round " + round + ": the click opens the menu")
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "visible", false)
        }
        mouseClick(title)
        tryCompare(menu, "opened", true)
        mouseClick(title)
        tryCompare(menu, "visible", false, 2000, "a click on the title of an open menu closes it")
    }
}
