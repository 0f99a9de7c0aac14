import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Playback
import Karvel.Ui
import KarvelTest.Player

Item {
    id: root

    width: 520
    height: 2600

    Component {
        id: playerComponent

        PlayerView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "PracticeLists"
        when: windowShown

        property var library
        property var practice
        property var ids: []
        property var view

        function openPlayer() {
            view = createTemporaryObject(playerComponent, root,
                                         {library: library, practice: practice, request: PlayerRoute.request(ids, 0)})
            verify(view.session, "session")
            tryVerify(() => view.engine.duration > 0 && !view.session.queue.isLoading, 5000, "track loaded")
            if (!view.session.proToolsExpanded)
                mouseClick(item("toolsHeader"))
            tryCompare(item("toolsPanel"), "opacity", 1)
        }

        function item(name, parent) {
            const found = findChild(parent || view, name)
            verify(found, name)
            return found
        }

        function saveLoop(start, end) {
            view.engine.loopStart = start
            view.engine.loopEnd = end
            mouseClick(item("saveLoop"))
        }

        function rowNames(list) {
            const names = []
            for (let row = 0; row < list.count; ++row)
                names.push(list.rows.nameAt(row))
            return names
        }

        function init() {
            PlayerFixtures.forgetSettings()
            library = PlayerFixtures.makeLibrary()
            practice = PlayerFixtures.makePracticeMemory()
            ids = [PlayerFixtures.addTone(library, {title: "曲", seconds: 10})]
        }

        function test_savedLoopsAreNamedListedAndTakenByTheKeyboard() {
            openPlayer()
            const list = item("savedLoopList")
            verify(!item("saveLoop").enabled, "nothing to save without A and B")
            saveLoop(1, 3)
            saveLoop(4, 6)
            saveLoop(7, 9)
            compare(rowNames(list), ["ループ 1", "ループ 2", "ループ 3"])
            compare(list.rows.currentRow, 2)
            compare(item("waveform").savedLoops.length, 6)

            list.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Home)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(view.engine.loopStart, 4)
            compare(view.engine.loopEnd, 6)
            compare(list.rows.currentRow, 1)
            verify(item("practiceRow_1", list).isCurrent)

            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Space)
            compare(view.engine.loopStart, 1)
            verify(!view.engine.isPlaying, "Space took the row instead of playing")

            MacCommandBus.post("MacCommand.nextSavedLoop")
            compare(view.engine.loopStart, 4)
            MacCommandBus.post("MacCommand.previousSavedLoop")
            MacCommandBus.post("MacCommand.previousSavedLoop")
            compare(view.engine.loopStart, 7)
        }

        function test_theContextMenuRenamesAndDeletesFromTheKeyboard() {
            openPlayer()
            saveLoop(1, 3)
            saveLoop(4, 6)
            const list = item("savedLoopList")
            const menu = item("practiceRowMenu", list)
            list.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Home)

            keyClick(Qt.Key_Menu)
            tryVerify(() => menu.opened)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            const dialog = item("renameDialog", list)
            tryVerify(() => dialog.opened)
            const field = item("nameField", list)
            compare(field.text, "ループ 1")
            field.text = "サビ"
            keyClick(Qt.Key_Return)
            tryVerify(() => !dialog.visible)
            compare(rowNames(list), ["サビ", "ループ 2"])
            tryVerify(() => list.activeFocus, 1000, "the focus came back to the list")

            keyClick(Qt.Key_F10, Qt.ShiftModifier)
            tryVerify(() => menu.opened)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryVerify(() => !menu.visible)
            compare(rowNames(list), ["ループ 2"])
        }

        function test_markersAreAddedAtThePlayheadAndVisitedInOrder() {
            openPlayer()
            const list = item("markerList")
            for (const time of [6, 2]) {
                view.engine.seek(time)
                tryCompare(view.engine, "currentTime", time)
                MacCommandBus.post("MacCommand.addMarker")
            }
            compare(rowNames(list), ["マーカー 1", "マーカー 2"])
            compare(item("markerTicks").fractions.length, 2)
            compare(item("waveform").markers.length, 2)

            view.engine.seek(0)
            tryCompare(view.engine, "currentTime", 0)
            MacCommandBus.post("MacCommand.nextMarker")
            tryCompare(view.engine, "currentTime", 2)
            MacCommandBus.post("MacCommand.nextMarker")
            tryCompare(view.engine, "currentTime", 6)
            MacCommandBus.post("MacCommand.nextMarker")
            compare(view.engine.currentTime, 6)
            MacCommandBus.post("MacCommand.previousMarker")
            tryCompare(view.engine, "currentTime", 2)

            tryVerify(() => findChild(list, "practiceRow_1") !== null, 1000, "the second row is laid out")
            mouseClick(findChild(list, "practiceRow_1"))
            tryCompare(view.engine, "currentTime", 6)
        }

        function test_theSongsSettingsComeBackWithAWayToTheDefaults() {
            openPlayer()
            view.session.setRate(0.5)
            view.engine.echoEnabled = true
            saveLoop(1, 3)
            view.destroy()
            tryVerify(() => view === null)

            openPlayer()
            compare(view.engine.rate, 0.5)
            verify(view.engine.echoEnabled)
            compare(view.engine.loopStart, 1)
            const notice = item("restoredNotice")
            verify(notice.visible)
            mouseClick(item("resetToDefaults"))
            compare(view.engine.rate, 1)
            verify(!view.engine.echoEnabled)
            verify(!view.session.abLoop.hasLoop)
            verify(!notice.visible)
        }

        function test_theSwitchOffLeavesTheSongAsTheEngineHasIt() {
            openPlayer()
            view.session.setRate(0.5)
            view.destroy()
            tryVerify(() => view === null)
            SongMemorySwitch.isOn = false

            openPlayer()
            compare(view.engine.rate, 1)
            verify(!item("restoredNotice").visible)
        }
    }
}
