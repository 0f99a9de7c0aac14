import QtQuick
import Karvel.Ui

// The library screen's title block: "KARVEL" and an accent bar, slanted, on a torn banner
// that overhangs both sides by 24 and leans by two degrees.
Item {
    id: block

    // Grows with the banner's lean, so its low end stays clear of the card below.
    implicitHeight: Math.max(104, banner.leanHeight - 49)

    TornBanner {
        id: banner

        anchors.centerIn: parent
        width: block.width + 2 * 24
        height: 120
        rotation: -2
        color: Theme.ink
    }

    Column {
        anchors.centerIn: parent
        spacing: 8

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "KARVEL"
            color: Theme.paper
            font.family: Theme.fontFamily
            font.pixelSize: 32
            font.weight: Font.Black
            transform: Shear {}
        }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 4
            color: Theme.accent
            transform: Shear {}
        }
    }
}
