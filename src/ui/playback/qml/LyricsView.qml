import QtQuick
import QtQuick.Controls
import Karvel.Playback
import Karvel.Ui

// Timed lyrics with the sung line highlighted and scrolled to the middle.
Item {
    id: view

    property alias lrc: lyricsModel.lrc
    property alias currentTime: lyricsModel.currentTime
    readonly property alias lyrics: lyricsModel
    readonly property alias list: list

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
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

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
            }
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
