import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.App

// A menu row with the command's title on the left and its keys on the right.
MenuItem {
    id: item

    implicitWidth: Math.max(implicitBackgroundWidth, row.implicitWidth + leftPadding + rightPadding)

    contentItem: RowLayout {
        id: row

        spacing: 24

        Label {
            Layout.fillWidth: true
            text: item.text
            font: item.font
            color: Theme.ink
        }

        Label {
            text: item.action && item.action.keysText !== undefined ? item.action.keysText : ""
            font: item.font
            color: Theme.muted
        }
    }
}
