import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Playback
import Karvel.Ui
import KarvelTest.Player

Item {
    id: root

    width: 520
    height: 3200

    Component {
        id: playerComponent

        PlayerView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "DrillControls"
        when: windowShown

        property var library
        property var view

        function openPlayer(fields) {
            const ids = [PlayerFixtures.addTone(library, fields)]
            view = createTemporaryObject(playerComponent, root, {library: library, request: PlayerRoute.request(ids, 0)})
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

        // Tabs forward until `target` has the focus.
        function tabTo(target) {
            for (let step = 0; step < 80 && !target.activeFocus; ++step)
                keyClick(Qt.Key_Tab)
            verify(target.activeFocus, target.objectName + " reached by Tab")
        }

        function init() {
            PlayerFixtures.forgetSettings()
            library = PlayerFixtures.makeLibrary()
        }

        function test_theDrillIsSetAndStartedByTheKeyboard() {
            openPlayer({title: "曲", seconds: 10})
            const drillSwitch = item("drillSwitch")
            verify(!drillSwitch.enabled, "no drill without A and B")
            view.engine.loopStart = 2
            view.engine.loopEnd = 4
            verify(drillSwitch.enabled)

            item("drillEndless").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(view.session.drill.passes, 4, "a number of passes instead of ∞")
            tabTo(item("drillPasses"))
            keyClick(Qt.Key_Up)
            compare(view.session.drill.passes, 5)
            tabTo(item("drillGap"))
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(view.session.drill.gapSeconds, 1)
            tabTo(item("drillEchoGap"))
            keyClick(Qt.Key_Space)
            verify(view.session.drill.echoGap)
            tabTo(item("drillCountIn"))
            keyClick(Qt.Key_Up)
            compare(view.session.drill.countInClicks, 1)
            compare(item("countInSongTempo").text, "曲のテンポ（不明: ♩=100）")

            // A switch row's switch follows its texts.
            const trainer = item("trainerSwitch").children[1]
            verify(!item("trainerStart").enabled, "the trainer's steps wait for its switch")
            tabTo(trainer)
            keyClick(Qt.Key_Space)
            verify(view.session.drill.trainerOn)
            tabTo(item("trainerStart"))
            keyClick(Qt.Key_Down)
            compare(view.session.drill.trainerStartPercent, 55)

            item("drillEndless").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            verify(drillSwitch.children[1].activeFocus, "the switch comes before the options")
            keyClick(Qt.Key_Space)
            verify(view.session.drill.isDrilling)
            tryCompare(view.engine, "drillPass", 1)
            tryCompare(item("drillStatus"), "text", "1回目 / 5・速度 55%")
            compare(view.engine.drillSpeedPercent, 55)
            verify(Math.abs(view.engine.currentTime - 2) < 0.05, "the clock holds at A in the count-in")
        }

        function test_aLyricLinesMenuLoopsItAndDrillsLineByLine() {
            openPlayer({title: "歌", seconds: 10, lyrics: "[00:01.00]一行目\n[00:04.00]二行目\n[00:07.00]三行目", analysed: true})
            const lyrics = item("lyrics")
            lyrics.list.forceActiveFocus(Qt.TabFocusReason)
            verify(lyrics.list.activeFocus, "the lines take the focus")
            lyrics.list.currentIndex = 1
            keyClick(Qt.Key_F10, Qt.ShiftModifier)
            tryCompare(lyrics.lineMenu, "opened", true)
            compare(lyrics.lineMenu.line, 1)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(lyrics.lineMenu, "opened", false)
            compare(view.engine.loopStart, 4)
            compare(view.engine.loopEnd, 7)

            lyrics.list.currentIndex = 2
            keyClick(Qt.Key_Menu)
            tryCompare(lyrics.lineMenu, "opened", true)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            tryCompare(lyrics.lineMenu, "opened", false)
            compare(view.engine.loopStart, 7)
            compare(view.engine.loopEnd, 10, "the last line runs to the song's end")
            verify(view.session.drill.isLineByLine)
            compare(view.session.drill.lineNumber, 3)
            tryCompare(item("drillStatus"), "text", "3行目 / 3・1回目 / 2")
            compare(item("countInSongTempo").text, "曲のテンポ（♩=120）")
        }
    }
}
