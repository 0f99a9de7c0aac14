import QtQuick
import QtQuick.Controls
import Karvel.App
import Karvel.Ui

// The three command menus. Every item only posts its "MacCommand." notification; the
// screens that can act on it listen for it (MacCommandListener).
//
// The bare Space, Left and Right keys are window shortcuts, but a focused text field
// takes its own editing keys first (Qt offers every key to the focused item before
// matching shortcuts, and text inputs claim typing and cursor keys), so typing a space or
// moving the cursor in a field never plays, pauses or seeks.
MenuBar {
    // Qt 6.4's menu bar takes a menu closed by Escape under the pointer as still open, so the
    // next click on its title only "closes" it: a click that found its menu shut and left it
    // shut asks once more.
    delegate: MenuBarItem {
        id: title

        property bool wasShut: true

        onPressed: wasShut = menu !== null && !menu.visible
        onClicked: Qt.callLater(() => { // qmllint disable type
            if (title.wasShut && title.menu !== null && !title.menu.visible) {
                title.wasShut = false
                title.triggered()
            }
        })
    }

    Menu {
        title: "ファイル"
        delegate: CommandMenuItem {}

        CommandAction { text: "曲を追加…"; keys: "Ctrl+O"; notification: "MacCommand.addTrack" }
        MenuSeparator {}
        CommandAction { text: "今すぐ同期"; keys: "Ctrl+R"; notification: "MacCommand.syncNow" }
    }

    Menu {
        title: "再生"
        delegate: CommandMenuItem {}

        CommandAction { text: "再生/一時停止"; keys: "Space"; notification: "MacCommand.togglePlayback" }
        MenuSeparator {}
        CommandAction { text: "次の曲"; keys: "Ctrl+Right"; notification: "MacCommand.nextTrack" }
        CommandAction { text: "前の曲"; keys: "Ctrl+Left"; notification: "MacCommand.previousTrack" }
        MenuSeparator {}
        CommandAction { text: "5秒進む"; keys: "Right"; notification: "MacCommand.seekForward" }
        CommandAction { text: "5秒戻る"; keys: "Left"; notification: "MacCommand.seekBackward" }
    }

    Menu {
        title: "表示"
        delegate: CommandMenuItem {}

        CommandAction { text: "ライブラリ"; keys: "Ctrl+1"; notification: "MacCommand.showLibrary" }
        CommandAction { text: "プレイリスト"; keys: "Ctrl+2"; notification: "MacCommand.showPlaylists" }
        CommandAction { text: "設定"; keys: "Ctrl+3"; notification: "MacCommand.showSettings" }
    }
}
