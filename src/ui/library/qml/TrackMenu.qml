import QtQuick
import QtQuick.Controls
import Karvel.Ui

// The context menu of a track card, for the track `trackID`.
Menu {
    id: menu

    property string trackID

    signal editRequested(string trackID)
    signal addToPlaylistRequested(string trackID)
    signal deleteRequested(string trackID)

    MenuItem {
        text: "曲情報・歌詞を編集"
        icon.name: SystemIcons.name("pencil")
        onTriggered: menu.editRequested(menu.trackID)
    }
    MenuItem {
        text: "プレイリストに追加"
        icon.name: SystemIcons.name("plus.rectangle.on.rectangle")
        onTriggered: menu.addToPlaylistRequested(menu.trackID)
    }
    MenuItem {
        text: "削除"
        icon.name: SystemIcons.name("trash")
        icon.color: "#d0342c"
        onTriggered: menu.deleteRequested(menu.trackID)
    }
}
