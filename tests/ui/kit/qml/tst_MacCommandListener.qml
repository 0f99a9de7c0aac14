import QtQuick
import QtTest
import Karvel.Ui

TestCase {
    id: testCase

    name: "MacCommandListener"

    MacCommandListener {
        id: listener

        property int heard: 0

        name: "MacCommand.addTrack"
        onPosted: ++heard
    }

    function init() {
        listener.heard = 0
        listener.enabled = true
        listener.name = "MacCommand.addTrack"
    }

    function test_listensOnlyWhileEnabled() {
        MacCommandBus.post("MacCommand.addTrack")
        listener.enabled = false
        verify(!listener.isSubscribed)
        MacCommandBus.post("MacCommand.addTrack")
        listener.enabled = true
        MacCommandBus.post("MacCommand.addTrack")
        compare(listener.heard, 2)
    }

    function test_followsItsNameExactly() {
        listener.name = "MacCommand.syncNow"
        MacCommandBus.post("MacCommand.addTrack")
        MacCommandBus.post("MacCommand.syncnow")
        compare(listener.heard, 0)
        MacCommandBus.post("MacCommand.syncNow")
        compare(listener.heard, 1)
    }

    function test_stopsListeningWhenDestroyed() {
        const before = MacCommandBus.listenerCount("MacCommand.seekForward")
        const temporary = Qt.createQmlObject(
            'import Karvel.Ui; MacCommandListener { name: "MacCommand.seekForward" }', testCase)
        compare(MacCommandBus.listenerCount("MacCommand.seekForward"), before + 1)
        temporary.destroy()
        tryVerify(() => MacCommandBus.listenerCount("MacCommand.seekForward") === before)
    }
}
