import QtQuick
import QtQuick.Controls
import Karvel.Ui
import Karvel.Library
import Karvel.Playlists

// The screens a reviewer looks at, one per `scene`, over the stores the program made.
ApplicationWindow {
    id: window

    property string scene: "library"
    property QtObject library
    property QtObject playlistStore
    property string trackID
    property string playlistID
    readonly property alias stack: stack

    width: 600
    height: 900
    visible: true
    color: Theme.paper
    font.family: Theme.fontFamily

    StackView {
        id: stack

        anchors.fill: parent
    }

    Component {
        id: libraryPage

        LibraryView {
            library: window.library
            playlistStore: window.playlistStore
            addToPlaylistSheet: Component { AddToPlaylistSheet {} }
        }
    }

    Component {
        id: playlistsPage

        PlaylistsView {
            library: window.library
            playlistStore: window.playlistStore
        }
    }

    Component.onCompleted: {
        if (scene === "playlists" || scene === "playlistDetail") {
            stack.push(playlistsPage)
            if (scene === "playlistDetail")
                stack.currentItem.openPlaylist(playlistID)
        } else {
            stack.push(libraryPage)
            if (scene === "editor")
                stack.currentItem.trackForEditSheet = trackID
            else if (scene === "addToPlaylist")
                stack.currentItem.trackForPlaylistSheet = trackID
        }
    }
}
