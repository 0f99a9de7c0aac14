import QtQuick
import QtQuick.Shapes
import Karvel.Ui

// A strip of torn black paper, filled with `color`; screens size, rotate and overhang it.
Shape {
    id: banner

    property color color: Theme.ink
    // How tall it stands once rotated: a wide window lifts one end and drops the other.
    readonly property real leanHeight: height * Math.abs(Math.cos(rotation * Math.PI / 180))
                                       + width * Math.abs(Math.sin(rotation * Math.PI / 180))

    antialiasing: true

    ShapePath {
        fillColor: banner.color
        strokeColor: "transparent"
        strokeWidth: 0

        PathPolyline {
            path: TornBannerGeometry.outline(Qt.rect(0, 0, banner.width, banner.height))
        }
    }
}
