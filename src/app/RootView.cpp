#include "app/RootView.h"

#include "import/PracticeReattachment.h"
#include "shared/UserDefaults.h"
#include "sync/servers/CloudServers.h"
#include "sync/LibraryKinds.h"
#include "sync/PracticeKinds.h"
#include "sync/ServerPasswords.h"
#include "ui/kit/SystemIcons.h"

#include <QGuiApplication>
#include <QVariantMap>

namespace karvel {

RootView::RootView(QObject* parent)
    : RootView(MacCommandBus::instance(), parent)
{
}

RootView::RootView(MacCommandBus& bus, QObject* parent)
    : QObject(parent)
    , m_library(new Library(this))
    , m_playlistStore(new PlaylistStore(this))
    , m_practiceMemory(new PracticeMemory(this))
    , m_syncEngine(new CloudSyncEngine(UserDefaults::standard(), &openCloudDatabase, &readServerPassword, this))
    , m_analysis(new LibraryAnalysis(*m_library, this))
{
    syncLibraryAndPlaylists(*m_syncEngine, *m_library, *m_playlistStore);
    syncPracticeMemory(*m_syncEngine, *m_practiceMemory);
    // A deleted song's loops, markers and settings wait, unattached, for it to come back.
    connect(m_library, &Library::trackDeleted, m_practiceMemory, [this](const Track& track) {
        try {
            m_practiceMemory->detachTrack(track);
        } catch (const Error&) {
            // Not thrown through the signal: the data stays, kept under the deleted song's id.
        }
    });
    try {
        m_practiceMemory->removeExpired(Timestamp::now());
    } catch (const Error&) {
        // The files could not be written: what expired stays until the next start.
    }
    // Every song is fingerprinted and analysed in the background; a song imported again gets the
    // practice of the same recording deleted before.
    connect(m_analysis, &LibraryAnalysis::importedSongFingerprinted, this, &RootView::bringBackPractice);
    connect(this, &RootView::syncRequested, m_syncEngine, &CloudSyncEngine::startSync);
    // karvel-cli and other windows write the same files; the screens follow them.
    m_library->watchFiles();
    m_playlistStore->watchFiles();
    m_practiceMemory->watchFiles();
    subscribeToCommands(bus);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &RootView::handleApplicationStateChange);
    }
}

void RootView::subscribeToCommands(MacCommandBus& bus)
{
    const auto select = [this](Tab tab) { return [this, tab] { setSelectedTab(tab); }; };
    bus.subscribe(notificationName(MacCommand::showLibrary), this, select(Tab::library));
    bus.subscribe(notificationName(MacCommand::showPlaylists), this, select(Tab::playlists));
    bus.subscribe(notificationName(MacCommand::showSettings), this, select(Tab::settings));
    bus.subscribe(notificationName(MacCommand::syncNow), this, [this] { emit syncRequested(); });
    // The library screen opens the file dialog wherever the command came from; its tab shows.
    bus.subscribe(notificationName(MacCommand::addTrack), this, select(Tab::library));
}

void RootView::setSelectedTab(Tab tab)
{
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

int RootView::selectedTabIndex() const
{
    return int(allTabs().indexOf(m_selectedTab));
}

void RootView::setSelectedTabIndex(int index)
{
    if (index < 0 || index >= allTabs().size())
        return;
    setSelectedTab(allTabs().at(index));
}

QVariantList RootView::tabs() const
{
    QVariantList entries;
    for (Tab tab : allTabs()) {
        entries.append(QVariantMap{
            {QStringLiteral("label"), tabLabel(tab)},
            {QStringLiteral("iconName"), iconNameForSystemImage(tabSystemImage(tab))},
        });
    }
    return entries;
}

void RootView::noteShown()
{
    if (m_hasBeenShown)
        return;
    m_hasBeenShown = true;
    emit syncRequested();
}

void RootView::bringBackPractice(const QUuid& trackID, const QString& fingerprint)
{
    try {
        if (const std::optional<PracticeMemory::Reattached> moved = reattachSameRecording(*m_practiceMemory, trackID, fingerprint))
            setImportNote(reattachedNote(*moved));
    } catch (const Error&) {
        // The practice files could not be written: the data stays detached for the next import.
    }
}

void RootView::setImportNote(const QString& note)
{
    if (m_importNote == note)
        return;
    m_importNote = note;
    emit importNoteChanged();
}

void RootView::dismissImportNote()
{
    setImportNote({});
}

void RootView::handleApplicationStateChange(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        emit syncRequested();
}

} // namespace karvel
