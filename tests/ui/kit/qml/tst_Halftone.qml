import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Ui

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

    Component {
        id: paperComponent

        Rectangle {
            property alias halftone: dots

            width: 190
            height: 190
            color: "white"

            HalftoneBackground {
                id: dots

                anchors.fill: parent
                dotColor: "black"
            }
        }
    }

    // Wider than one tile, so the grid must run on across the tiles' seams to the far edges.
    function test_dotsOnTheGridAcrossTheWholeArea_data() {
        return [
            {tag: "origin", x: 0, y: 0, dot: true},
            {tag: "first seam", x: 126, y: 126, dot: true},
            {tag: "past the seam", x: 132, y: 6, dot: true},
            {tag: "far corner", x: 186, y: 186, dot: true},
            {tag: "between dots", x: 3, y: 3, dot: false},
            {tag: "beside the seam", x: 129, y: 126, dot: false},
            {tag: "near the far corner", x: 189, y: 183, dot: false},
        ]
    }

    function test_dotsOnTheGridAcrossTheWholeArea(data) {
        const paper = createTemporaryObject(paperComponent, testCase)
        waitForRendering(paper)
        const image = grabImage(paper)
        compare(image.width, paper.width)
        const red = image.red(data.x, data.y)
        if (data.dot)
            verify(red < 128, "no dot at " + data.x + "," + data.y + ": " + red)
        else
            compare(red, 255)
    }

    Component { id: signalSpyComponent; SignalSpy {} }
}
