import QtQuick
import QtQuick.Controls
import QtTest
import Karvel.Ui
import Karvel.Library
import Karvel.Import

Item {
    id: root

    width: 700
    height: 800

    Component {
        id: pickerComponent

        MusicCollectionSheet {
            property var picks: []
            property int cancels: 0

            onPick: (songs) => picks.push(songs)
            onCancel: cancels += 1
        }
    }

    Component {
        id: libraryComponent

        LibraryView {
            musicCollectionSheet: Component { MusicCollectionSheet {} }
        }
    }

    TestCase {
        name: "MusicCollectionSheet"
        when: windowShown

        property string folder

        function initTestCase() {
            folder = fixtures.makeMusicFolder([
                {fileName: "Band/01 Night.mp3", title: "夜の歌", artist: "歌手", album: "盤"},
                {fileName: "Band/02 Morning.m4a", title: "Morning", artist: "Example", album: ""},
                {fileName: "untagged.flac"},
            ])
        }

        function openPicker(musicFolder) {
            const sheet = createTemporaryObject(pickerComponent, root)
            sheet.folder = musicFolder
            tryVerify(() => !sheet.picker.isScanning, 20000)
            return sheet
        }

        function row(sheet, index) {
            const item = findChild(sheet.contentItem, "songRow_" + index)
            verify(item, "row " + index)
            return item
        }

        function test_listsTitleArtistAlbumAndDuration() {
            const sheet = openPicker(folder)
            compare(sheet.picker.songCount, 3)
            const rows = sheet.picker.rows
            compare(rows[0].title, "夜の歌")
            compare(rows[0].artist, "歌手")
            compare(rows[0].album, "盤")
            compare(rows[0].durationText, "0:00")
            compare(rows[2].title, "untagged")
            compare(row(sheet, 1).modelData.artist, "Example")
            compare(findChild(sheet.contentItem, "folderLabel").text, folder)
        }

        function test_searchNarrowsTheList_data() {
            return [
                {tag: "title", query: "夜", titles: ["夜の歌"]},
                {tag: "artist, any case", query: "example", titles: ["Morning"]},
                {tag: "file name", query: "untag", titles: ["untagged"]},
                {tag: "nothing", query: "zzz", titles: []},
            ]
        }

        function test_searchNarrowsTheList(data) {
            const sheet = openPicker(folder)
            const field = findChild(sheet.contentItem, "searchField")
            field.text = data.query
            compare(sheet.picker.rows.map(r => r.title), data.titles)
            compare(findChild(sheet.contentItem, "emptyState").visible, data.titles.length === 0)
        }

        function test_ticksSeveralAndHandsThemOverInTickOrder() {
            const sheet = openPicker(folder)
            const add = findChild(sheet.contentItem, "addButton")
            verify(!add.enabled)
            mouseClick(row(sheet, 2))
            mouseClick(row(sheet, 0))
            compare(sheet.picker.selectedCount, 2)
            compare(add.text, "追加（2）")
            mouseClick(row(sheet, 1))
            mouseClick(row(sheet, 1))
            mouseClick(add)
            compare(sheet.picks.length, 1)
            const songs = sheet.picks[0]
            compare(songs.length, 2)
            verify(songs[0].path.endsWith("untagged.flac"))
            compare(songs[0].title, "")
            compare(songs[1].title, "夜の歌")
            compare(songs[1].artist, "歌手")
        }

        function test_cancelButtonAndEscapeCancel() {
            const sheet = openPicker(folder)
            mouseClick(findChild(sheet.contentItem, "cancelButton"))
            keyClick(Qt.Key_Escape)
            compare(sheet.cancels, 2)
            compare(sheet.picks.length, 0)
        }

        function test_missingFolderSaysSo() {
            const sheet = openPicker(folder + "/nowhere")
            compare(sheet.picker.songCount, 0)
            verify(sheet.picker.folderMissing)
            const empty = findChild(sheet.contentItem, "emptyState")
            verify(empty.visible)
            compare(empty.title, "ミュージックフォルダがありません")
        }

        // The library screen's road: the picker closes, the overlay reads "読み込んでいます…"
        // while the songs go in, and each arrives as a track.
        function test_libraryScreenAddsPickedSongs() {
            const stores = fixtures.makeStores()
            const view = createTemporaryObject(libraryComponent, root, {library: stores.library, width: 700, height: 800})
            view.isPickingMusicCollection = true
            const sheet = view.openMusicCollectionSheet
            verify(sheet)
            sheet.folder = folder
            tryVerify(() => sheet.picker.songCount === 3, 20000)
            sheet.picker.toggle(sheet.picker.rows[0].path)
            sheet.picker.toggle(sheet.picker.rows[1].path)
            mouseClick(findChild(sheet.contentItem, "addButton"))
            verify(!view.isPickingMusicCollection)
            verify(view.controller.isImportingMusicCollectionSong)
            compare(view.progressOverlay.label, "読み込んでいます…")
            tryVerify(() => !view.controller.isImportingMusicCollectionSong, 20000)
            compare(stores.library.count, 2)
            compare(view.controller.importError, "")
        }

        function test_libraryScreenCancelLeavesTheLibraryAlone() {
            const stores = fixtures.makeStores()
            const view = createTemporaryObject(libraryComponent, root, {library: stores.library, width: 700, height: 800})
            view.isPickingMusicCollection = true
            mouseClick(findChild(view.openMusicCollectionSheet.contentItem, "cancelButton"))
            verify(!view.isPickingMusicCollection)
            verify(!view.controller.isImportingMusicCollectionSong)
            compare(stores.library.count, 0)
        }
    }
}
