import QtQuick
import QtQuick.Controls
import Karvel.Playback
import Karvel.Ui

// Timed lyrics with the sung line highlighted and scrolled to the middle. A line's menu (right
// click, or the Menu key or Shift+F10 on the line chosen with the arrows) loops it or drills the
// song line by line from it.
Item {
    id: view

    property alias lrc: lyricsModel.lrc
    property alias currentTime: lyricsModel.currentTime
    readonly property alias lyrics: lyricsModel
    readonly property alias list: list
    readonly property alias lineMenu: lineMenu

    signal loopLineRequested(int index)
    signal lineDrillRequested(int index)

    function openLineMenu(index, item, x, y) {
        list.currentIndex = index
        lineMenu.line = index
        lineMenu.popup(item, x, y)
    }

    implicitHeight: lyricsModel.isEmpty ? emptyText.implicitHeight : 180

    LyricsModel { id: lyricsModel }

    Text {
        id: emptyText
        visible: lyricsModel.isEmpty
        text: "この歌詞ファイルには時間タグがありませんでした"
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    Rectangle {
        anchors.fill: parent
        visible: !lyricsModel.isEmpty
        color: Theme.card
        border.color: Theme.cardBorder
        border.width: 1.5
        radius: 4

        ListView {
            id: list

            anchors.fill: parent
            anchors.margins: 10
            clip: true
            spacing: 10
            model: lyricsModel.texts
            highlightFollowsCurrentItem: true
            highlightRangeMode: ListView.ApplyRange
            preferredHighlightBegin: height / 2 - 12
            preferredHighlightEnd: height / 2 + 12
            highlightMoveDuration: 250
            activeFocusOnTab: true
            keyNavigationEnabled: true
            Accessible.name: "歌詞（メニューキーで行のメニュー）"
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            highlight: Rectangle {
                visible: list.activeFocus
                color: "transparent"
                border.color: Theme.accent
                border.width: 1.5
                radius: 3
            }

            Keys.onMenuPressed: view.openLineMenu(Math.max(0, list.currentIndex), list.currentItem, 0, list.currentItem ? list.currentItem.height : 0)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                    view.openLineMenu(Math.max(0, list.currentIndex), list.currentItem, 0, list.currentItem ? list.currentItem.height : 0)
                    event.accepted = true
                }
            }

            delegate: Text {
                required property string modelData
                required property int index
                readonly property bool isCurrent: index === lyricsModel.currentIndex
                width: ListView.view.width
                text: modelData
                wrapMode: Text.Wrap
                color: isCurrent ? Theme.accent : Theme.muted
                font.family: Theme.fontFamily
                font.pixelSize: isCurrent ? 16 : 13
                font.weight: isCurrent ? Font.Black : Font.Normal

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: mouse => view.openLineMenu(parent.index, parent, mouse.x, mouse.y)
                }
            }
        }
    }

    Menu {
        id: lineMenu
        objectName: "lyricLineMenu"

        property int line: -1
        // The keyboard goes on from the line it chose.
        onClosed: list.forceActiveFocus()

        MenuItem {
            objectName: "loopLine"
            text: "この行をループ"
            onTriggered: view.loopLineRequested(lineMenu.line)
        }
        MenuItem {
            objectName: "drillLineByLine"
            text: "一行ずつ練習"
            onTriggered: view.lineDrillRequested(lineMenu.line)
        }
    }

    Connections {
        target: lyricsModel
        // Before the first line the list stays where it is.
        function onCurrentIndexChanged() {
            if (lyricsModel.currentIndex >= 0)
                list.currentIndex = lyricsModel.currentIndex
        }
    }
}
