import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.App
import Karvel.Ui
import KarvelTest.Player

TestCase {
    id: testCase

    name: "OpenFiles"
    when: windowShown

    Component { id: appComponent; MusicApp {} }

    function test_openedFilesAreImportedAndTheFirstPlays() {
        const app = createTemporaryObject(appComponent, null)
        app.requestActivate()
        tryCompare(app, "active", true)
        const root = app.rootView
        keyClick(Qt.Key_2, Qt.ControlModifier)
        const before = root.library.count

        OpenRequests.add([PlayerFixtures.makeToneFile("渡された曲.wav", 1),
                          PlayerFixtures.makeToneFile("二曲目.wav", 1)])

        compare(root.rootState.selectedTab, 0, "the library tab shows")
        tryCompare(root.libraryStack, "depth", 2, 10000, "the player opens")
        tryVerify(() => !root.libraryStack.busy)
        const player = root.libraryStack.currentItem
        tryCompare(player.session.queue, "title", "渡された曲", 5000, "on the first opened file")
        tryCompare(player.engine, "isPlaying", true, 10000, "and it plays")
        tryCompare(root.library, "count", before + 2, 10000, "both files are in the library")
    }
}
