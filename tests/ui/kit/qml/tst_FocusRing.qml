import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Ui

TestCase {
    id: testCase

    name: "FocusRing"
    width: 300
    height: 200
    visible: true
    when: windowShown

    Component {
        id: sceneComponent

        Item {
            property alias scroll: scroll
            property alias first: first
            property alias last: last
            property alias ring: ring

            width: 300
            height: 200

            ScrollView {
                id: scroll

                anchors.fill: parent

                Column {
                    width: 300

                    Button { id: first; text: "上" }
                    Item { width: 1; height: 900 }
                    Button { id: last; text: "下" }
                }
            }

            FocusRing { id: ring }
        }
    }

    // A control reached by Tab below the fold comes into view, and so does one above it on the way back.
    function test_theKeyboardScrollsWhatItReachesIntoView() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        const flickable = scene.scroll.contentItem
        compare(flickable.contentY, 0)
        scene.first.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        verify(scene.last.activeFocus)
        compare(scene.ring.target, scene.last)
        const box = scene.last.mapToItem(flickable, 0, 0, scene.last.width, scene.last.height)
        verify(box.y >= 0 && box.y + box.height <= flickable.height, "the reached control is in view")
        verify(scene.ring.visible)

        keyClick(Qt.Key_Backtab)
        verify(scene.first.activeFocus)
        compare(flickable.contentY, 0)
    }
}
