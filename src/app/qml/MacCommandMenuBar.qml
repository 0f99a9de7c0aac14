import QtQuick
import QtQuick.Controls
import Karvel.App
import Karvel.Ui

// The three command menus. Every item only posts its "MacCommand." notification; the
// screens that can act on it listen for it (MacCommandListener).
//
// The keys shown beside the items are the commands' key bindings (CommandShortcuts).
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

        CommandAction { notification: "MacCommand.addTrack" }
        MenuSeparator {}
        CommandAction { notification: "MacCommand.syncNow" }
    }

    Menu {
        title: "再生"
        delegate: CommandMenuItem {}

        CommandAction { notification: "MacCommand.togglePlayback" }
        MenuSeparator {}
        CommandAction { notification: "MacCommand.nextTrack" }
        CommandAction { notification: "MacCommand.previousTrack" }
        MenuSeparator {}
        CommandAction { notification: "MacCommand.seekForward" }
        CommandAction { notification: "MacCommand.seekBackward" }
    }

    Menu {
        title: "表示"
        delegate: CommandMenuItem {}

        CommandAction { notification: "MacCommand.showLibrary" }
        CommandAction { notification: "MacCommand.showPlaylists" }
        CommandAction { notification: "MacCommand.showSettings" }
    }
}
