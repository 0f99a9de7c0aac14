/*
 * Checks RootView against a MacCommandBus it listens to. Tabs can be selected by index or by
 * posted show commands. syncRequested fires on first show, on becoming active and on syncNow. The
 * view's Library and PlaylistStore die with it, and it leaves no bus listeners behind. One test
 * runs a real sync pass to a SQLite server and checks that the pass carries one Track record and
 * one Playlist record.
 */
#include "app/RootView.h"

#include "TestEnvironment.h"
#include "shared/Uuid.h"
#include "sync/CloudSyncEngine.h"
#include "sync/servers/CloudServers.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace karvel;

TEST(RootView, StartsOnTheLibraryTabWithTheThreeTabsInOrder)
{
    MacCommandBus bus(nullptr);
    RootView view(bus);
    // A new view starts on the library tab.
    EXPECT_EQ(view.selectedTab(), Tab::library);

    const QVariantList tabs = view.tabs();
    ASSERT_EQ(tabs.size(), 3);
    const QString labels[] = {QStringLiteral("ライブラリ"), QStringLiteral("プレイリスト"), QStringLiteral("設定")};
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(tabs.at(index).toMap().value(QStringLiteral("label")).toString(), labels[index]);
        // Besides the label, which must match in order, each tab carries a non-empty icon name.
        EXPECT_FALSE(tabs.at(index).toMap().value(QStringLiteral("iconName")).toString().isEmpty());
    }
}

TEST(RootView, ShowCommandsSelectTheirTab)
{
    MacCommandBus bus(nullptr);
    RootView view(bus);
    QSignalSpy changes(&view, &RootView::selectedTabChanged);

    // Showing settings twice, and then posting togglePlayback, which is not a show command, leave
    // the tab as it was. That is why five posts give only three selectedTabChanged emissions.
    const struct {
        MacCommand command;
        Tab tab;
    } cases[] = {
        {MacCommand::showPlaylists, Tab::playlists},
        {MacCommand::showSettings, Tab::settings},
        {MacCommand::showSettings, Tab::settings},
        {MacCommand::showLibrary, Tab::library},
        {MacCommand::togglePlayback, Tab::library},
    };
    for (const auto& c : cases) {
        bus.post(c.command);
        EXPECT_EQ(view.selectedTab(), c.tab) << rawValue(c.command).toStdString();
    }
    EXPECT_EQ(changes.count(), 3) << "selecting the tab already shown changes nothing";
}

TEST(RootView, TabIndexOutsideTheTabsIsIgnored)
{
    MacCommandBus bus(nullptr);
    RootView view(bus);
    // Index 2 is the third tab, settings. The indexes -1, 3 and 99 fall outside the three tabs and
    // leave it selected.
    view.setSelectedTabIndex(2);
    for (int index : {-1, 3, 99})
        view.setSelectedTabIndex(index);
    EXPECT_EQ(view.selectedTab(), Tab::settings);
}

TEST(RootView, SyncIsRequestedOnFirstShowOnBecomingActiveAndOnSyncNow)
{
    MacCommandBus bus(nullptr);
    RootView view(bus);
    QSignalSpy requests(&view, &RootView::syncRequested);

    // Only the first show requests a sync; the repeated call must not.
    view.noteShown();
    view.noteShown();
    EXPECT_EQ(requests.count(), 1) << "only the first show";

    for (Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended})
        view.handleApplicationStateChange(state);
    EXPECT_EQ(requests.count(), 1) << "only becoming active counts";

    // Each activation counts, even two in a row, unlike repeated shows.
    view.handleApplicationStateChange(Qt::ApplicationActive);
    view.handleApplicationStateChange(Qt::ApplicationActive);
    EXPECT_EQ(requests.count(), 3) << "every return to the foreground";

    // The syncNow command adds a request of its own.
    bus.post(MacCommand::syncNow);
    EXPECT_EQ(requests.count(), 4);
}

TEST(RootView, OwnsItsStoresAndStopsListeningWhenGone)
{
    MacCommandBus bus(nullptr);
    auto view = std::make_unique<RootView>(bus);
    // A QPointer clears itself when its QObject is destroyed, which lets the test see the stores
    // go with the view.
    const QPointer<Library> library = view->library();
    const QPointer<PlaylistStore> playlists = view->playlistStore();
    ASSERT_TRUE(library);
    ASSERT_TRUE(playlists);
    EXPECT_EQ(view->library(), library) << "one instance for the life of the view";

    view.reset();
    EXPECT_FALSE(library);
    EXPECT_FALSE(playlists);
    // After the view is destroyed, no command's notification has a listener left on the bus, so a
    // later post cannot reach the dead view.
    for (MacCommand command : allMacCommands())
        EXPECT_EQ(bus.listenerCount(notificationName(command)), 0) << rawValue(command).toStdString();
}

// The window's sync passes carry its songs and playlists.
TEST(RootView, ItsSyncPassesCarryTheLibraryAndThePlaylists)
{
    MacCommandBus bus(nullptr);
    RootView view(bus);
    const QString folder = test::TestEnvironment::instance().makeFolder(QStringLiteral("root-view-sync"));
    // A local SQLite file serves as the sync server, so the pass runs without a network.
    const QString server = QStringLiteral("sqlite://") + folder + QStringLiteral("/server.sqlite");
    view.syncEngine()->setServer(server);
    view.syncEngine()->setEnabled(true);
    view.playlistStore()->createPlaylist(QStringLiteral("朝練"));
    Track track;
    track.id = makeUuid();
    track.title = QStringLiteral("曲");
    track.addedAt = Timestamp::now();
    track.modifiedAt = track.addedAt;
    view.library()->addImported(track);

    // The first show is expected to start the sync. The test waits up to 20 s for it to finish,
    // then requires the idle state and prints the engine's message if it is not idle.
    view.noteShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.syncEngine()->isRunning(); }, 20000));
    ASSERT_EQ(view.syncEngine()->state(), CloudSyncEngine::State::idle) << view.syncEngine()->stateMessage().toStdString();

    // Reads back the zone's changes with no token given and expects exactly one Playlist and one
    // Track. A modification without a record is added as an empty string, so it would break the
    // comparison rather than be skipped.
    const ZoneChangesPage page = openCloudDatabase(server, {})->fetchZoneChanges(syncZoneName, std::nullopt, folder);
    QStringList types;
    for (const FetchedRecord& fetched : page.modifications)
        types.append(fetched.record ? fetched.record->type : QString());
    types.sort();
    EXPECT_EQ(types, (QStringList{QStringLiteral("Playlist"), QStringLiteral("Track")}));
    // Disables sync and clears the server before the view is destroyed.
    view.syncEngine()->setEnabled(false);
    view.syncEngine()->setServer({});
}
