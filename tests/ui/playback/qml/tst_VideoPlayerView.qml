import QtQuick
import QtTest
import Karvel.Playback
import Karvel.Ui
import KarvelTest.Player

// The commands a key, a menu or a pedal gives, on the video player (libmpv without a picture).
Item {
    id: root

    width: 520
    height: 900

    Component {
        id: videoComponent

        VideoPlayerView {
            anchors.fill: parent
            videoOutput: "null"
            // Shown once library and track are both given.
            visible: false
        }
    }

    TestCase {
        name: "VideoPlayerView"
        when: windowShown

        property var view
        property var session

        // An eight-second movie, playing, then paused at `seconds` (the time shown moves there at once).
        function openVideoAt(seconds) {
            const library = PlayerFixtures.makeLibrary()
            const trackID = PlayerFixtures.addVideo(library, 8)
            view = createTemporaryObject(videoComponent, root, {library: library, trackID: trackID})
            view.visible = true
            session = view.session
            tryVerify(() => session.currentTime > 0 && !session.isPaused, 20000, "the movie plays")
            session.pause()
            session.seek(seconds)
            compare(session.currentTime, seconds)
        }

        function post(command) {
            MacCommandBus.post("MacCommand." + command)
        }

        function test_holdToPlayPlaysWhileHeldEvenForAMoment() {
            openVideoAt(1)
            post("holdToPlay")
            verify(!session.isPaused, "playing on the press")
            post("holdToPlay.released")
            verify(session.isPaused, "paused on a release that comes before libmpv answered")
        }

        function test_aQuickDoublePressOfPlayPauseTogglesTwice() {
            openVideoAt(1)
            post("togglePlayback")
            verify(!session.isPaused)
            post("togglePlayback")
            verify(session.isPaused)
        }

        function test_seekCommandsMoveFiveSecondsWithinTheMovie_data() {
            return [
                {tag: "forward", command: "seekForward", from: 2, to: 7},
                {tag: "forward past the end", command: "seekForward", from: 6, to: 8},
                {tag: "back", command: "seekBackward", from: 7, to: 2},
                {tag: "back past the beginning", command: "seekBackward", from: 3, to: 0},
            ]
        }

        function test_seekCommandsMoveFiveSecondsWithinTheMovie(data) {
            openVideoAt(data.from)
            post(data.command)
            fuzzyCompare(session.currentTime, data.to, 0.05)
        }

        function test_twoSeeksBeforeATickGoTenSeconds() {
            openVideoAt(0)
            post("seekForward")
            post("seekForward")
            fuzzyCompare(session.currentTime, 8, 0.05)
            post("seekBackward")
            post("seekBackward")
            compare(session.currentTime, 0)
        }

        function test_loopPointsOnAndOffAndRestart() {
            openVideoAt(2)
            post("restartLoop")
            compare(session.currentTime, 0, "no loop: back to the beginning")

            session.seek(2)
            post("setLoopStart")
            compare(session.aLabel, "A 0:02")
            session.seek(4)
            post("setLoopEnd")
            compare(session.bLabel, "B 0:04")

            session.seek(3.5)
            post("restartLoop")
            fuzzyCompare(session.currentTime, 2, 0.05)

            post("toggleLoop")
            verify(!session.hasLoopStart && !session.hasLoopEnd, "off")
            post("toggleLoop")
            compare(session.aLabel, "A 0:02")
            compare(session.bLabel, "B 0:04")
        }

        function test_loopOnOffWithoutALoopDoesNothing() {
            openVideoAt(2)
            post("toggleLoop")
            verify(!session.hasLoopStart && !session.hasLoopEnd)
            post("setLoopStart")
            post("toggleLoop")
            verify(session.hasLoopStart, "A alone is no loop to turn off")
        }

        function test_speedStepsWithinTheChipsAndKeepsAPausedVideoPaused_data() {
            return [
                {tag: "up", command: "speedUp", from: 1, to: 1.05},
                {tag: "down", command: "speedDown", from: 1, to: 0.95},
                {tag: "at its top", command: "speedUp", from: 4, to: 4},
                {tag: "at its foot", command: "speedDown", from: 0.5, to: 0.5},
                {tag: "off a chip", command: "speedUp", from: 1.25, to: 1.3},
            ]
        }

        function test_speedStepsWithinTheChipsAndKeepsAPausedVideoPaused(data) {
            openVideoAt(1)
            session.chooseSpeed(data.from)
            session.pause()
            post(data.command)
            fuzzyCompare(session.rate, data.to, 0.0001)
            verify(session.isPaused)
        }
    }
}
