import QtQuick
import Karvel.Ui

// Paper with the halftone texture, for the back of every screen. Takes no input.
Rectangle {
    color: Theme.paper

    HalftoneBackground {
        anchors.fill: parent
        dotColor: Theme.ink
        opacity: Theme.halftoneOpacity
        spacing: Theme.halftoneSpacing
    }
}
