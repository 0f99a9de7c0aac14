import QtQuick
import QtQuick.Controls
import Karvel.App
import Karvel.Ui

// The root page of a tab whose screen is not plugged in yet: the page background and the
// tab's title on a torn banner.
Page {
    id: page

    background: PageBackground {}

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 32
        height: 104

        TornBanner {
            anchors.centerIn: parent
            width: parent.width + 2 * 24
            height: 96
            rotation: -2
            color: Theme.ink
        }

        Text {
            anchors.centerIn: parent
            text: page.title
            color: Theme.paper
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Black
            transform: Shear {}
        }
    }
}
