import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Sync
import KarvelTest.Sync

Item {
    id: root

    width: 600
    height: 900

TestCase {
    id: testCase

    name: "SettingsView"
    when: windowShown

    Component {
        id: screen

        Item {
            property alias fixture: fixture
            property alias view: view
            anchors.fill: parent

            SyncFixture { id: fixture }
            SettingsView {
                id: view
                anchors.fill: parent
                engine: fixture.engine
                library: fixture.library
                playlistStore: fixture.playlistStore
            }
        }
    }

    function make() {
        return createTemporaryObject(screen, root)
    }

    // Clicks once the layouts have placed what the last change made visible.
    function click(item) {
        waitForRendering(root)
        mouseClick(item)
    }

    function child(root, name) {
        const found = findChild(root.view, name)
        verify(found !== null, name)
        return found
    }

    function audioFooter(place) {
        return "曲・プレイリスト・歌詞と、すべての曲の音源ファイル本体を、同じ同期サーバーを使う端末どうしで同期します。保存先は" + place + "で、音源はその容量を使います。"
    }
    readonly property string titlesFooter: "曲名・歌詞・プレイリストだけを同期します。音源ファイルは各端末で取り込む必要があります。"

    function test_syncOffShowsTheSwitchAloneWithTheStoredFooter_data() {
        return [
            {tag: "audio on", syncsAudio: true, footer: audioFooter("下で設定する同期サーバー")},
            {tag: "audio off", syncsAudio: false, footer: titlesFooter},
        ]
    }

    function test_syncOffShowsTheSwitchAloneWithTheStoredFooter(data) {
        const s = make()
        s.fixture.setSwitches(false, data.syncsAudio)
        verify(child(s, "syncSwitch").visible)
        verify(!child(s, "syncSwitch").checked)
        verify(!child(s, "audioSwitch").visible)
        verify(!child(s, "statusSection").visible)
        verify(!child(s, "resetSection").visible)
        compare(child(s, "footer").text, data.footer)
    }

    function test_theAudioFooterNamesWhereTheSongsAreKept_data() {
        return [
            {tag: "remote server", server: "postgresql://alice@db.example.org/karvel?sslmode=verify-full",
             place: "あなたが設定した同期サーバー「db.example.org」"},
            {tag: "server on this machine", server: "postgresql://alice@localhost/karvel", place: "このパソコンの同期サーバー"},
            {tag: "local socket", server: "postgresql:///karvel", place: "このパソコンの同期サーバー"},
            {tag: "file", server: "sqlite:///home/alice/karvel-sync.sqlite", place: "このパソコンのファイル「/home/alice/karvel-sync.sqlite」"},
        ]
    }

    function test_theAudioFooterNamesWhereTheSongsAreKept(data) {
        const s = make()
        s.fixture.setSwitches(true, true)
        s.fixture.engine.server = data.server
        compare(child(s, "footer").text, audioFooter(data.place))
        verify(child(s, "footer").text.indexOf("iCloud") < 0)
    }

    function test_switchingOnShowsTheSectionsIdleAndTheAudioSwitchChangesTheFooter() {
        const s = make()
        s.fixture.setSwitches(false, true)
        click(child(s, "syncSwitch"))
        verify(s.fixture.engine.isEnabled)
        verify(child(s, "statusSection").visible)
        verify(child(s, "resetSection").visible)
        compare(child(s, "stateLabel").text, "待機中")
        verify(!child(s, "lastSyncedRow").visible)

        const audio = child(s, "audioSwitch")
        verify(audio.visible && audio.checked)
        click(audio)
        verify(!s.fixture.engine.syncsAudio)
        compare(child(s, "footer").text, titlesFooter)

        click(child(s, "syncSwitch"))
        verify(!child(s, "statusSection").visible)
        compare(child(s, "footer").text, titlesFooter)
    }

    function test_aRunningPassDisablesTheButtonAndShowsProgress() {
        const s = make()
        s.fixture.setSwitches(true, true)
        s.fixture.holdRequests()
        const button = child(s, "syncNowButton")
        verify(button.enabled)
        click(button)
        tryVerify(() => child(s, "syncingIndicator").visible)
        compare(child(s, "stateLabel").text, "同期中")
        verify(!button.enabled)
        s.fixture.releaseRequests()
        tryCompare(child(s, "stateLabel"), "text", "待機中")
        verify(button.enabled)
        verify(!child(s, "syncingIndicator").visible)
        verify(child(s, "lastSyncedRow").visible)
    }

    function test_theConnectionIsToldOnceAPassHasCheckedIt() {
        const s = make()
        s.fixture.setSwitches(true, true)
        verify(!child(s, "connectionLabel").visible)
        click(child(s, "syncNowButton"))
        tryVerify(() => child(s, "lastSyncedRow").visible)
        verify(child(s, "connectionLabel").visible)
        compare(child(s, "connectionLabel").text, "接続はこのパソコンの中だけで行われます。")
        verify(!child(s, "audioUploadLabel").visible)
    }

    function test_aFailedPassShowsItsMessageInTheAccentColour() {
        const s = make()
        s.fixture.setSwitches(true, true)
        s.fixture.signOut()
        click(child(s, "syncNowButton"))
        const message = child(s, "stateMessage")
        tryVerify(() => message.visible)
        compare(message.text, "同期サーバーが設定されていません。設定タブで同期サーバーのURIを入れてください。")
        compare(message.color, child(s, "stateMessage").color)
        verify(Qt.colorEqual(message.color, "#c3341f"))
    }

    function test_theWaitingRowCountsTracksWithoutAudio() {
        const s = make()
        s.fixture.setSwitches(true, true)
        verify(!child(s, "waitingLabel").visible)
        s.fixture.addTracksWaitingForAudio(3)
        verify(child(s, "waitingLabel").visible)
        compare(child(s, "waitingLabel").text, "音源待ちの曲: 3曲")
    }

    function test_resetAsksFirstAndCancelKeepsTheBookkeeping() {
        const s = make()
        s.fixture.setSwitches(true, true)
        click(child(s, "syncNowButton"))
        tryVerify(() => child(s, "lastSyncedRow").visible)
        verify(s.fixture.storedKey("cloudSync.zoneCreated"))

        click(child(s, "resetButton"))
        const dialog = s.view.resetDialog
        tryVerify(() => dialog.opened)
        compare(dialog.title, "同期状態をリセットしますか？")
        click(findChild(dialog.footer, "cancelResetButton"))
        tryVerify(() => !dialog.visible)
        verify(s.fixture.storedKey("cloudSync.zoneCreated"))
        verify(child(s, "lastSyncedRow").visible)

        click(child(s, "resetButton"))
        tryVerify(() => dialog.opened)
        click(findChild(dialog.footer, "confirmResetButton"))
        tryVerify(() => !dialog.visible)
        verify(!s.fixture.storedKey("cloudSync.zoneCreated"))
        verify(!child(s, "lastSyncedRow").visible)
    }

    function test_theServerFieldStoresTheSettingAndThePasswordIsHidden() {
        const s = make()
        verify(child(s, "serverHint").text.indexOf("sqlite:///") >= 0)
        const field = child(s, "serverField")
        field.forceActiveFocus()
        field.text = "sqlite:///tmp/karvel-sync.sqlite"
        field.editingFinished()
        compare(s.fixture.engine.server, "sqlite:///tmp/karvel-sync.sqlite")
        compare(child(s, "passwordField").echoMode, TextInput.Password)
    }
}
}
