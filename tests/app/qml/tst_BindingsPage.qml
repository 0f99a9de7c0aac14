import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.App
import Karvel.Ui
import Karvel.Bindings

TestCase {
    id: testCase

    name: "BindingsPage"
    when: windowShown

    Component { id: appComponent; MusicApp {} }

    property var app: null
    property int speedUps: 0

    MacCommandListener { name: "MacCommand.speedUp"; onPosted: ++testCase.speedUps }

    function init() {
        BindingsController.resetToDefaults()
        speedUps = 0
        app = createTemporaryObject(appComponent, null, {width: 800, height: 600})
        verify(app)
        app.requestActivate()
        tryCompare(app, "active", true)
    }

    function cleanup() {
        BindingsController.resetToDefaults()
    }

    function test_theSettingsOpenThePageAndAKeyLearntThereActsInTheWindow() {
        const stack = app.rootView.settingsStack
        keyClick(Qt.Key_3, Qt.ControlModifier)
        const row = findChild(stack.currentItem, "bindingsRow")
        verify(row)
        row.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryCompare(stack, "depth", 2)
        const learn = findChild(findChild(stack.currentItem, "command_speedUp"), "learnButton")
        learn.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(BindingsController.learningCommand, "speedUp")
        keyClick(Qt.Key_Up, Qt.ControlModifier)
        compare(BindingsController.learningCommand, "")
        compare(speedUps, 0)
        keyClick(Qt.Key_Left, Qt.AltModifier)
        tryCompare(stack, "depth", 1)
        keyClick(Qt.Key_Up, Qt.ControlModifier)
        compare(speedUps, 1)
    }
}
