import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.App
import Karvel.Ui

// A menu row with the command's title on the left and its keys on the right.
MenuItem {
    id: item

    contentItem: RowLayout {
        spacing: 24

        Label {
            Layout.fillWidth: true
            text: item.text
            font: item.font
            color: Theme.ink
        }

        Label {
            text: (item.action as CommandAction)?.keysText ?? ""
            font: item.font
            color: Theme.muted
        }
    }
}
