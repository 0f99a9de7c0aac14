import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui

// The bar over a screen, with a height of its own so the content starts below it: a back
// control at the leading edge once the screen was pushed on a stack, the title inline, and the
// screen's own controls (its children) at the trailing edge.
ToolBar {
    id: bar

    property Item page
    property string title
    default property alias trailing: trailingRow.data
    readonly property bool canGoBack: page !== null && page.StackView.view !== null && page.StackView.index > 0

    implicitHeight: 48
    background: Rectangle { color: Theme.paper }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 4

        ToolButton {
            objectName: "backButton"
            visible: bar.canGoBack
            icon.name: "go-previous-symbolic"
            icon.color: Theme.ink
            Accessible.name: "戻る"
            onClicked: bar.page.StackView.view.pop()
        }
        Label {
            objectName: "titleLabel"
            Layout.fillWidth: true
            leftPadding: bar.canGoBack ? 0 : 8
            text: bar.title
            color: Theme.ink
            font.pixelSize: 15
            font.bold: true
            elide: Text.ElideRight
        }
        Row {
            id: trailingRow
        }
    }
}
