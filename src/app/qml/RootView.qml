import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Karvel.App
import Karvel.Ui

// The three tabs, each with its own navigation stack, over the shared stores. Switching
// tabs (by the tab bar or the show-commands) never touches a stack, so every tab keeps
// the depth it was left at.
//
// A tab's screen is plugged in by giving its root component, which can read the stores
// from this view:
//     libraryRoot: Component { LibraryView { library: rootView.library } }
Item {
    id: rootView

    readonly property Library library: rootState.library
    readonly property PlaylistStore playlistStore: rootState.playlistStore
    readonly property alias rootState: rootState

    property Component libraryRoot: Component { TitlePage { title: "ライブラリ" } }
    property Component playlistsRoot: Component { TitlePage { title: "プレイリスト" } }
    property Component settingsRoot: Component { TitlePage { title: "設定" } }

    readonly property alias libraryStack: libraryStack
    readonly property alias playlistsStack: playlistsStack
    readonly property alias settingsStack: settingsStack
    readonly property alias tabBar: tabBar

    // The sync engine listens to rootState.syncRequested; the first show is one trigger.
    readonly property bool isWindowVisible: Window.window !== null && Window.window.visible
    onIsWindowVisibleChanged: if (isWindowVisible) rootState.noteShown()
    Component.onCompleted: {
        if (isWindowVisible)
            rootState.noteShown()
        currentStack.forceActiveFocus()
    }

    RootViewState {
        id: rootState
    }

    readonly property StackView currentStack: [libraryStack, playlistsStack, settingsStack][rootState.selectedTab]
    // The shown tab takes the focus, so no key goes to a field of a hidden one.
    onCurrentStackChanged: currentStack.forceActiveFocus()

    // Back to the screen under the current one, if it has one.
    function goBack() {
        if (currentStack.depth > 1)
            currentStack.pop()
    }

    MacCommandListener {
        name: "MacCommand.goBack"
        onPosted: rootView.goBack()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: rootState.selectedTab

            StackView { id: libraryStack; initialItem: rootView.libraryRoot }
            StackView { id: playlistsStack; initialItem: rootView.playlistsRoot }
            StackView { id: settingsStack; initialItem: rootView.settingsRoot }
        }

        TabBar {
            id: tabBar

            Layout.fillWidth: true
            currentIndex: rootState.selectedTab
            onCurrentIndexChanged: rootState.selectedTab = currentIndex

            background: Rectangle {
                color: Theme.paper

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.cardBorder
                }
            }

            Repeater {
                model: rootState.tabs

                TabButton {
                    id: tabButton

                    required property int index
                    required property var modelData
                    property bool wasCurrent: false

                    // A tap on the tab already shown takes its stack back to the root screen.
                    onPressed: wasCurrent = checked
                    onClicked: if (wasCurrent) [libraryStack, playlistsStack, settingsStack][index].pop(null)

                    text: modelData.label
                    display: AbstractButton.TextUnderIcon
                    icon.name: modelData.iconName
                    icon.width: 22
                    icon.height: 22
                    icon.color: checked ? Theme.ink : Theme.muted

                    contentItem: IconLabel {
                        spacing: 2
                        display: tabButton.display
                        icon: tabButton.icon
                        text: tabButton.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.bold: tabButton.checked
                        color: tabButton.checked ? Theme.ink : Theme.muted
                    }

                    background: Rectangle {
                        implicitHeight: 52
                        color: tabButton.down ? Theme.cardBorder : Theme.paper
                    }
                }
            }
        }
    }

    // Over the screens, so the mouse's back button reaches it before a page takes the press;
    // every other button passes through to the screen below.
    Item {
        anchors.fill: parent

        TapHandler {
            acceptedButtons: Qt.BackButton
            onTapped: rootView.goBack()
        }
    }
}
