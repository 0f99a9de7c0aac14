import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Ui
import Karvel.Bindings

Item {
    id: root

    width: 700
    height: 1400

TestCase {
    id: testCase

    name: "BindingsView"
    when: windowShown

    Component {
        id: screen

        BindingsView { anchors.fill: parent }
    }

    property var posted: []

    MacCommandListener { name: "MacCommand.togglePlayback"; onPosted: testCase.posted.push("togglePlayback") }
    MacCommandListener { name: "MacCommand.seekForward"; onPosted: testCase.posted.push("seekForward") }
    MacCommandListener { name: "MacCommand.holdToPlay"; onPosted: testCase.posted.push("holdToPlay") }
    MacCommandListener { name: "MacCommand.holdToPlay.released"; onPosted: testCase.posted.push("holdToPlay.released") }

    function init() {
        BindingsController.resetToDefaults()
        BindingsController.dismissRefusal()
        posted = []
    }

    function child(parentItem, name) {
        const found = findChild(parentItem, name)
        verify(found !== null, name)
        return found
    }

    function click(item) {
        waitForRendering(root)
        mouseClick(item)
    }

    function inputsOf(id) {
        return BindingsController.commands.find(command => command.id === id).inputs.map(input => input.text)
    }

    function test_learningTakesTheNextKey() {
        const view = createTemporaryObject(screen, root)
        click(child(child(view, "command_holdToPlay"), "learnButton"))
        compare(BindingsController.learningCommand, "holdToPlay")
        keyClick(Qt.Key_Shift)
        compare(BindingsController.learningCommand, "holdToPlay", "a modifier alone waits for its key")
        keyClick(Qt.Key_H, Qt.ControlModifier | Qt.ShiftModifier)
        compare(BindingsController.learningCommand, "")
        compare(inputsOf("holdToPlay"), ["key:Ctrl+Shift+H"])
        verify(child(view, "input_key:Ctrl+Shift+H").visible)
    }

    function test_aKeyPressedWhileLearningDoesNotActAndEscapeGivesUp() {
        const view = createTemporaryObject(screen, root)
        click(child(child(view, "command_speedUp"), "learnButton"))
        keyClick(Qt.Key_Escape)
        compare(BindingsController.learningCommand, "")
        compare(inputsOf("speedUp"), [])
        click(child(child(view, "command_speedUp"), "learnButton"))
        keyClick(Qt.Key_F7)
        compare(inputsOf("speedUp"), ["key:F7"])
        compare(posted, [])
    }

    function test_aTakenKeyIsNamedAndMovedOnlyWhenAsked() {
        const view = createTemporaryObject(screen, root)
        click(child(child(view, "command_seekForward"), "learnButton"))
        keyClick(Qt.Key_Space)
        compare(child(view, "refusalText").text, "Space はすでに「再生/一時停止」に割り当てられています。")
        compare(inputsOf("seekForward"), ["key:Right"])
        compare(inputsOf("togglePlayback"), ["key:Space"])
        click(child(view, "moveButton"))
        compare(inputsOf("seekForward"), ["key:Right", "key:Space"])
        compare(inputsOf("togglePlayback"), [])
        compare(BindingsController.refusal, "")
    }

    function test_aHeldCommandTakesAKeyForItReportsItsRelease() {
        createTemporaryObject(screen, root)
        BindingsController.startLearning("holdToPlay")
        BindingsController.learnKey(Qt.Key_Escape, 0)
        compare(inputsOf("holdToPlay"), ["key:Esc"], "a key always reports its release")
        BindingsController.unassign("holdToPlay", "key:Esc")
        compare(inputsOf("holdToPlay"), [])
    }

    function test_removingAnInputAndResettingBringsTheDefaultBack() {
        const view = createTemporaryObject(screen, root)
        click(child(view, "input_key:Space"))
        compare(inputsOf("togglePlayback"), [])
        // At the foot of the long list: reached by the keyboard, as Tab would.
        child(view, "resetButton").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        const dialog = view.resetDialog
        tryVerify(() => dialog.opened)
        click(child(dialog.contentItem.parent, "confirmResetButton"))
        compare(inputsOf("togglePlayback"), ["key:Space"])
    }

    function test_commandsStillToComeAreListedWithANote() {
        const view = createTemporaryObject(screen, root)
        for (const id of ["toggleCountIn", "toggleTrainer"]) {
            const command = BindingsController.commands.find(entry => entry.id === id)
            verify(!command.isAvailable, id)
            compare(command.note, "この機能はまだありません（割り当ては保存されます）")
            verify(child(view, "command_" + id).visible, id)
        }
    }

    function test_theShortcutsFollowTheBindings() {
        const shortcuts = createTemporaryObject(Qt.createComponent("qrc:/qt/qml/Karvel/Bindings/CommandShortcuts.qml"), root)
        verify(shortcuts !== null)
        root.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(posted, ["togglePlayback"])
        BindingsController.startLearning("seekForward")
        BindingsController.learnKey(Qt.Key_Space, 0)
        BindingsController.moveRefused()
        keyClick(Qt.Key_Space)
        compare(posted, ["togglePlayback", "seekForward"])
    }

    function test_aKeyHeldForHoldToPlayPostsItsPressAndItsRelease() {
        createTemporaryObject(Qt.createComponent("qrc:/qt/qml/Karvel/Bindings/CommandShortcuts.qml"), root)
        BindingsController.startLearning("holdToPlay")
        BindingsController.learnKey(Qt.Key_F9, 0)
        root.forceActiveFocus()
        keyPress(Qt.Key_F9)
        compare(posted, ["holdToPlay"])
        keyRelease(Qt.Key_F9)
        compare(posted, ["holdToPlay", "holdToPlay.released"])
    }
}
}
