import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.App
import Karvel.Ui

TestCase {
    id: testCase

    name: "MenuCommands"
    when: windowShown

    readonly property var notificationNames: [
        "MacCommand.addTrack", "MacCommand.syncNow", "MacCommand.showLibrary", "MacCommand.showPlaylists",
        "MacCommand.showSettings", "MacCommand.togglePlayback", "MacCommand.nextTrack",
        "MacCommand.previousTrack", "MacCommand.seekForward", "MacCommand.seekBackward"
    ]

    Component { id: appComponent; MusicApp {} }
    Component {
        id: recorderComponent

        Item {
            id: recorder

            property var heard: []

            Repeater {
                model: testCase.notificationNames

                Item {
                    id: entry

                    required property string modelData

                    MacCommandListener {
                        name: entry.modelData
                        onPosted: recorder.heard.push(entry.modelData)
                    }
                }
            }
        }
    }

    function openApp() {
        const app = createTemporaryObject(appComponent, null)
        app.requestActivate()
        tryCompare(app, "active", true)
        return app
    }

    function test_menusHoldTheTenCommandsInOrder() {
        const app = openApp()
        const expected = [
            ["ファイル", [["曲を追加…", "Ctrl+O"], "-", ["今すぐ同期", "Ctrl+R"]]],
            ["再生", [["再生/一時停止", "Space"], "-", ["次の曲", "Ctrl+Right"], ["前の曲", "Ctrl+Left"], "-",
                      ["5秒進む", "Right"], ["5秒戻る", "Left"]]],
            ["表示", [["ライブラリ", "Ctrl+1"], ["プレイリスト", "Ctrl+2"], ["設定", "Ctrl+3"]]],
        ]
        const bar = app.menuBar
        compare(bar.count, expected.length)
        for (let m = 0; m < expected.length; ++m) {
            const menu = bar.menuAt(m)
            compare(menu.title, expected[m][0])
            const items = expected[m][1]
            compare(menu.count, items.length, menu.title)
            for (let i = 0; i < items.length; ++i) {
                const item = menu.itemAt(i)
                if (items[i] === "-") {
                    verify(item instanceof MenuSeparator, menu.title + " " + i)
                    continue
                }
                compare(item.text, items[i][0])
                compare(item.action.keys, items[i][1])
                verify(item.action.enabled)
            }
        }
    }

    function test_eachShortcutPostsOnlyItsNotification_data() {
        return [
            { tag: "Ctrl+O", key: Qt.Key_O, modifiers: Qt.ControlModifier, posted: "MacCommand.addTrack" },
            { tag: "Ctrl+R", key: Qt.Key_R, modifiers: Qt.ControlModifier, posted: "MacCommand.syncNow" },
            { tag: "Space", key: Qt.Key_Space, modifiers: Qt.NoModifier, posted: "MacCommand.togglePlayback" },
            { tag: "Ctrl+Right", key: Qt.Key_Right, modifiers: Qt.ControlModifier, posted: "MacCommand.nextTrack" },
            { tag: "Ctrl+Left", key: Qt.Key_Left, modifiers: Qt.ControlModifier, posted: "MacCommand.previousTrack" },
            { tag: "Right", key: Qt.Key_Right, modifiers: Qt.NoModifier, posted: "MacCommand.seekForward" },
            { tag: "Left", key: Qt.Key_Left, modifiers: Qt.NoModifier, posted: "MacCommand.seekBackward" },
            { tag: "Ctrl+1", key: Qt.Key_1, modifiers: Qt.ControlModifier, posted: "MacCommand.showLibrary" },
            { tag: "Ctrl+2", key: Qt.Key_2, modifiers: Qt.ControlModifier, posted: "MacCommand.showPlaylists" },
            { tag: "Ctrl+3", key: Qt.Key_3, modifiers: Qt.ControlModifier, posted: "MacCommand.showSettings" },
            { tag: "plain O", key: Qt.Key_O, modifiers: Qt.NoModifier, posted: "" },
        ]
    }

    function test_eachShortcutPostsOnlyItsNotification(data) {
        openApp()
        const recorder = createTemporaryObject(recorderComponent, testCase)
        keyClick(data.key, data.modifiers)
        compare(recorder.heard, data.posted === "" ? [] : [data.posted])
    }

    function test_choosingAMenuItemPostsItsNotification() {
        const app = openApp()
        const recorder = createTemporaryObject(recorderComponent, testCase)
        const menu = app.menuBar.menuAt(1)
        menu.open()
        tryCompare(menu, "opened", true)
        mouseClick(menu.itemAt(2))
        compare(recorder.heard, ["MacCommand.nextTrack"])
    }
}
