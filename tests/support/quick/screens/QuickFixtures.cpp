/*
 * Backs the QML screen tests. Every helper that needs files takes a new numbered folder under the
 * test root. Stores are parented to the fixtures object, so they live as long as it does, and QML
 * passes them back as QObject pointers for the track and playlist calls. A wrong object type or an
 * unknown id gives an empty result rather than an error. File helpers return file URLs, except
 * makeMusicFolder, which returns a plain path. The file dialog probe searches the application's
 * top-level widgets.
 */
#include "QuickFixtures.h"

#include "MediaFixtures.h"
#include "TestEnvironment.h"
#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "shared/Uuid.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStringConverter>
#include <QUrl>

namespace karvel::test {

namespace {

QUuid idFrom(const QString& text)
{
    // Text that does not parse gives a null QUuid instead of failing.
    return parseUuid(text).value_or(QUuid());
}

QString fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

} // namespace

QString QuickFixtures::freshFolder()
{
    // The counter is incremented first, so the folders are quick1, quick2 and so on; makeFolder
    // empties any folder already there.
    return TestEnvironment::instance().makeFolder(QStringLiteral("quick%1").arg(++m_folders));
}

QVariantMap QuickFixtures::makeStores()
{
    const QString folder = freshFolder();
    // The library and the playlist store share one folder, and this object owns both.
    auto* library = new Library(folder, this);
    auto* store = new PlaylistStore(folder, this);
    return {{QStringLiteral("library"), QVariant::fromValue<QObject*>(library)},
            {QStringLiteral("playlistStore"), QVariant::fromValue<QObject*>(store)}};
}

QString QuickFixtures::addTrack(QObject* object, const QVariantMap& fields)
{
    auto* library = qobject_cast<Library*>(object);
    // A non-Library object, null included, gives an empty id.
    if (!library)
        return {};
    Track track;
    track.id = makeUuid();
    // The title falls back to a default. Artist and lyrics are set only when their keys are
    // present, so otherwise their optionals stay empty.
    track.title = fields.value(QStringLiteral("title"), QStringLiteral("曲")).toString();
    if (fields.contains(QStringLiteral("artist")))
        track.artist = fields.value(QStringLiteral("artist")).toString();
    if (fields.contains(QStringLiteral("lyrics")))
        track.lyricsLRC = fields.value(QStringLiteral("lyrics")).toString();
    // Duration defaults to 60.0; a missing or false video key gives an audio track.
    track.duration = fields.value(QStringLiteral("duration"), 60.0).toDouble();
    track.kind = fields.value(QStringLiteral("video")).toBool() ? MediaKind::video : MediaKind::audio;
    track.addedAt = Timestamp::now();
    track.modifiedAt = track.addedAt;
    // The whole list is copied, extended and set back, and save() runs before the id is returned.
    QList<Track> tracks = library->tracks();
    tracks.append(track);
    library->setTracks(std::move(tracks));
    library->save();
    return uuidText(track.id);
}

QVariantMap QuickFixtures::track(QObject* object, const QString& id)
{
    auto* library = qobject_cast<Library*>(object);
    // A non-Library object and an unknown id both give an empty map.
    const std::optional<Track> track = library ? library->track(idFrom(id)) : std::nullopt;
    if (!track)
        return {};
    // Absent optionals read as empty strings; the has* flags tell absence apart from an empty
    // value.
    return {{QStringLiteral("title"), track->title},
            {QStringLiteral("artist"), track->artist.value_or(QString())},
            {QStringLiteral("hasArtist"), track->artist.has_value()},
            {QStringLiteral("lyrics"), track->lyricsLRC.value_or(QString())},
            {QStringLiteral("hasLyrics"), track->lyricsLRC.has_value()}};
}

void QuickFixtures::deleteTrack(QObject* object, const QString& id)
{
    // Does nothing when the object is not a Library.
    if (auto* library = qobject_cast<Library*>(object))
        library->deleteTrack(idFrom(id));
}

bool QuickFixtures::isTombstoned(QObject* object, const QString& id)
{
    auto* library = qobject_cast<Library*>(object);
    // True only for a Library whose deletedTrackIDs contains the id.
    return library && library->deletedTrackIDs().contains(idFrom(id));
}

QString QuickFixtures::addPlaylist(QObject* object, const QString& name, const QStringList& trackIDs)
{
    auto* store = qobject_cast<PlaylistStore*>(object);
    if (!store)
        return {};
    store->createPlaylist(name);
    // The new id is taken from the last playlist, which assumes createPlaylist appends. Tracks are
    // then added in the order given.
    const QUuid id = store->playlists().last().id;
    for (const QString& trackID : trackIDs)
        store->addTrack(idFrom(trackID), id);
    return uuidText(id);
}

QVariantMap QuickFixtures::playlist(QObject* object, const QString& id)
{
    auto* store = qobject_cast<PlaylistStore*>(object);
    const std::optional<Playlist> playlist = store ? store->playlist(idFrom(id)) : std::nullopt;
    if (!playlist)
        return {};
    QStringList ids;
    for (const QUuid& trackID : playlist->trackIDs)
        ids.append(uuidText(trackID));
    // Track ids go back to text, and modifiedAt is given as its referenceSeconds number.
    return {{QStringLiteral("name"), playlist->name},
            {QStringLiteral("trackIDs"), ids},
            {QStringLiteral("modifiedAt"), playlist->modifiedAt.referenceSeconds}};
}

void QuickFixtures::replaceWithFolder(QObject* store, const QString& fileName)
{
    QString storeFile;
    if (auto* library = qobject_cast<Library*>(store))
        storeFile = library->storeURL();
    else if (auto* playlists = qobject_cast<PlaylistStore*>(store))
        storeFile = playlists->storeURL();
    // Only a Library or a PlaylistStore yields a store file; any other object leaves it empty, and
    // nothing changes.
    if (storeFile.isEmpty())
        return;
    // The path sits beside the store's own file: <folder>/<store file> with fileName x gives
    // <folder>/x. Removing the file first lets mkpath put a folder in its place.
    const QString path = QFileInfo(storeFile).dir().filePath(fileName);
    QFile::remove(path);
    QDir().mkpath(path);
}

QString QuickFixtures::makeTone(const QString& fileName)
{
    // Each file gets its own fresh folder; the tone lasts 0.2 seconds.
    return fileUrl(test::makeTone(freshFolder(), fileName, {.seconds = 0.2}));
}

QString QuickFixtures::makeVideo(const QString& fileName)
{
    return fileUrl(test::makeVideo(freshFolder(), fileName, 0.5));
}

QString QuickFixtures::makeBrokenAudio(const QString& fileName)
{
    // The bytes are plain text, whatever extension the file name carries.
    return fileUrl(writeFile(freshFolder() + QStringLiteral("/") + fileName, "not audio"));
}

QString QuickFixtures::makeTextFile(const QString& fileName, const QString& text)
{
    return fileUrl(writeFile(freshFolder() + QStringLiteral("/") + fileName, text.toUtf8()));
}

QString QuickFixtures::makeMusicFolder(const QVariantList& songs)
{
    const QString folder = freshFolder();
    for (const QVariant& entry : songs) {
        const QVariantMap song = entry.toMap();
        // fileName may contain a slash, since the full path is passed on; missing title, artist or
        // album keys become empty strings.
        test::makeTaggedTone(folder + QStringLiteral("/") + song.value(QStringLiteral("fileName")).toString(),
                             {song.value(QStringLiteral("title")).toString(), song.value(QStringLiteral("artist")).toString(),
                              song.value(QStringLiteral("album")).toString()},
                             0.3);
    }
    return folder;
}

QString QuickFixtures::makeShiftJisFile(const QString& fileName, const QString& text)
{
    // Unlike makeTextFile, which writes UTF-8, this writes the text as Shift_JIS bytes.
    QStringEncoder encoder("Shift_JIS");
    const QByteArray bytes = encoder.encode(text);
    return fileUrl(writeFile(freshFolder() + QStringLiteral("/") + fileName, bytes));
}

QVariantMap QuickFixtures::shownFileDialog() const
{
    // Returns the first visible QFileDialog among the top-level widgets; hidden dialogs are
    // skipped.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog || !dialog->isVisible())
            continue;
        // The filter box is looked up by object name; when it is absent, filter is empty.
        const auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        // accept is the text of the button box's Open button, or empty when the box has none.
        const QPushButton* accept = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        return {{QStringLiteral("multipleFiles"), dialog->fileMode() == QFileDialog::ExistingFiles},
                {QStringLiteral("folder"), dialog->directoryUrl()},
                {QStringLiteral("filter"), filters ? filters->currentText() : QString()},
                {QStringLiteral("accept"), accept ? accept->text() : QString()}};
    }
    // No visible file dialog gives an empty map.
    return {};
}

} // namespace karvel::test
