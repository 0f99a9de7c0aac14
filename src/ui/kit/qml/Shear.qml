import QtQuick

// Slants an item like italics: x' = x - tan(angle) * y about the item's top-left corner.
Matrix4x4 {
    property real angle: 6

    matrix: Qt.matrix4x4(1, -Math.tan(angle * Math.PI / 180), 0, 0,
                         0, 1, 0, 0,
                         0, 0, 1, 0,
                         0, 0, 0, 1)
}
