import QtQuick
import QtQuick.Controls
import Karvel.App
import Karvel.Ui
import Karvel.Library
import Karvel.Playlists
import Karvel.Playback
import Karvel.Import
import Karvel.Sync
import Karvel.Bindings

// The one window: the command menus over the root view.
ApplicationWindow {
    id: window

    readonly property alias rootView: rootView
    readonly property alias focusRing: focusRing

    title: "KARVEL"
    // Opens within the screen, leaving room for a title bar, and can be made as small as a
    // screen of 800 × 600 needs (or a smaller one at a large scale).
    width: Math.min(900, Screen.desktopAvailableWidth)
    height: Math.min(760, Screen.desktopAvailableHeight - 40)
    minimumWidth: Math.min(520, Screen.desktopAvailableWidth)
    minimumHeight: Math.min(480, Screen.desktopAvailableHeight - 40)
    visible: true
    color: Theme.paper
    font.family: Theme.fontFamily

    palette.window: Theme.paper
    palette.windowText: Theme.ink
    palette.base: Theme.card
    palette.text: Theme.ink
    palette.button: Theme.card
    palette.buttonText: Theme.ink
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.paper
    palette.mid: Theme.cardBorder
    palette.midlight: Theme.cardBorder
    palette.light: Theme.card
    palette.dark: Theme.muted

    menuBar: MacCommandMenuBar {}

    CommandShortcuts {}

    FocusRing {
        id: focusRing

        parent: Overlay.overlay
    }

    // Every tab opens the player on its own stack, so returning keeps the tab where it was.
    function openPlayer(trackIDs, startIndex, stack, autoplay) {
        const request = PlayerRoute.request(trackIDs, startIndex, autoplay === true)
        const player = stack.push(PlayerRoute.viewUrl, { library: rootView.library, practice: rootView.rootState.practiceMemory, request: request })
        player.editTrackRequested.connect(trackID => editSheet.createObject(window, { library: rootView.library, trackID: trackID }))
    }

    function openVideoPlayer(trackID, stack) {
        stack.push(PlayerRoute.videoViewUrl, { library: rootView.library, trackID: trackID })
    }

    // "Open with KARVEL", or a second KARVEL process handing its files over: the window comes
    // forward, and the files go in through the library's import road.
    function openRequestedFiles() {
        window.raise()
        window.requestActivate()
        const files = OpenRequests.takeFiles()
        if (files.length === 0)
            return
        rootView.rootState.selectedTab = 0
        rootView.libraryStack.pop(null)
        // The stack's root is the library screen, handed back as an Item (Qt 6.4's `as` finds
        // no QML-made type there).
        rootView.libraryStack.get(0).openFiles(files) // qmllint disable type
    }

    Connections {
        target: OpenRequests
        function onRequested() { window.openRequestedFiles() }
    }
    Component.onCompleted: openRequestedFiles()

    Component {
        id: editSheet

        EditTrackSheet {
            objectName: "editTrackSheet"
            onClosed: destroy()
        }
    }

    RootView {
        id: rootView

        anchors.fill: parent
        libraryRoot: Component {
            LibraryView {
                title: "ライブラリ"
                library: rootView.library
                playlistStore: rootView.playlistStore
                importNote: rootView.rootState.importNote
                onImportNoteDismissed: rootView.rootState.dismissImportNote()
                openPlayer: window.openPlayer
                openVideoPlayer: window.openVideoPlayer
                addToPlaylistSheet: Component { AddToPlaylistSheet {} }
                dropboxSheet: Component { DropboxImportSheet {} }
                musicCollectionSheet: Component { MusicCollectionSheet {} }
                recordSheet: Component { RecordSheet {} }
            }
        }
        playlistsRoot: Component {
            PlaylistsView {
                title: "プレイリスト"
                library: rootView.library
                playlistStore: rootView.playlistStore
                openPlayer: window.openPlayer
            }
        }
        settingsRoot: Component {
            SettingsView {
                engine: rootView.rootState.syncEngine
                library: rootView.library
                playlistStore: rootView.playlistStore
                bindingsPage: Component { BindingsView {} }
                playerSection: Component { SongMemorySection {} }
            }
        }
    }
}
