import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Ui
import Karvel.Library
import Karvel.Import

// The test process reaches no sound server, so there is no input device: the permission road.
// Recording itself is tested against a PulseAudio of its own (recorder_pulse_test).
Item {
    id: root

    width: 600
    height: 700

    Component {
        id: sheetComponent

        RecordSheet {}
    }

    Component {
        id: libraryComponent

        LibraryView {
            recordSheet: Component { RecordSheet {} }
        }
    }

    TestCase {
        name: "RecordSheet"
        when: windowShown

        function child(sheet, name) {
            const item = findChild(sheet.contentItem, name)
            verify(item, name)
            return item
        }

        function test_idleLayout() {
            const sheet = createTemporaryObject(sheetComponent, root)
            tryVerify(() => sheet.opened)
            compare(child(sheet, "clock").text, "0:00")
            compare(child(sheet, "clock").font.pixelSize, 44)
            const bar = child(sheet, "levelBar")
            compare(bar.width, 220)
            compare(bar.height, 14)
            compare(child(sheet, "levelFill").width, 0)
            const button = child(sheet, "recordButton")
            compare(button.width, 72)
            compare(button.background.color, Theme.accent)
            compare(child(sheet, "stopMark").width, 0)
            verify(!child(sheet, "permissionHint").visible)
        }

        function test_noInputDeviceShowsTheHintAndDoesNotRecord() {
            const sheet = createTemporaryObject(sheetComponent, root)
            tryVerify(() => sheet.opened)
            mouseClick(child(sheet, "recordButton"))
            verify(!sheet.controller.isRecording)
            const hint = child(sheet, "permissionHint")
            verify(hint.visible)
            compare(hint.text, "録音できる入力デバイス（マイク）が見つかりません。マイクをつなぎ、サウンドの設定で入力が有効か確かめてください。")
            compare(hint.color, Theme.accent)
            // Asking again asks again.
            mouseClick(child(sheet, "recordButton"))
            verify(hint.visible)
            compare(sheet.controller.saveError, "")
        }

        function test_cancelClosesTheSheetFromTheLibraryScreen() {
            const stores = fixtures.makeStores()
            const view = createTemporaryObject(libraryComponent, root, {library: stores.library, width: 600, height: 700})
            view.isRecording = true
            const sheet = view.openRecordSheet
            verify(sheet)
            tryVerify(() => sheet.opened)
            compare(sheet.library, stores.library)
            mouseClick(child(sheet, "cancelButton"))
            tryVerify(() => !view.isRecording)
            compare(stores.library.count, 0)
        }
    }
}
