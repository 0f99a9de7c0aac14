import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.App

TestCase {
    id: testCase

    name: "Halftone"
    width: 200
    height: 200
    visible: true
    when: windowShown

    Component {
        id: sceneComponent

        Item {
            property alias button: button
            property alias halftone: halftone

            width: 200
            height: 200

            Button { id: button; anchors.fill: parent; text: "behind" }

            HalftoneBackground {
                id: halftone

                anchors.fill: parent
                dotColor: Theme.ink
                opacity: Theme.halftoneOpacity
                spacing: Theme.halftoneSpacing
            }
        }
    }

    function test_clicksPassThroughToTheControlBehind() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        const clicks = createTemporaryObject(signalSpyComponent, testCase, { target: scene.button, signalName: "clicked" })
        verify(scene.halftone.z >= scene.button.z)
        mouseClick(scene.halftone, 100, 100)
        compare(clicks.count, 1)
    }

    function test_spacingRefusesValuesThatWouldNeverEnd() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        scene.halftone.spacing = 0
        compare(scene.halftone.spacing, 6)
        scene.halftone.spacing = -3
        compare(scene.halftone.spacing, 6)
        scene.halftone.spacing = 4
        compare(scene.halftone.spacing, 4)
    }

    Component { id: signalSpyComponent; SignalSpy {} }
}
