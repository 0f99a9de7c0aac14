import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Karvel.Ui
import Karvel.Playback

// The player's part of the settings screen.
ColumnLayout {
    spacing: 6

    Switch {
        objectName: "songMemorySwitch"
        Layout.fillWidth: true
        text: "曲ごとに設定を記憶する"
        font.family: Theme.fontFamily
        checked: SongMemorySwitch.isOn
        onToggled: SongMemorySwitch.isOn = checked
    }
    Label {
        Layout.fillWidth: true
        text: "速度、ピッチ、イコライザー、エフェクト、再生位置と最後に使ったループを曲ごとに覚えておき、次にその曲を開いたときに戻します。"
        wrapMode: Text.Wrap
        color: Theme.muted
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }
}
