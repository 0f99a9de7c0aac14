/*
 * Checks MacCommandBus, which delivers a posted command name to the listeners subscribed under
 * exactly that name. The tests cover delivery in subscription order, exact string matching, and
 * removal by id or by destroying a context object. They also cover posting with no listeners, and
 * listeners that unsubscribe or subscribe during a post. A post from another thread is delivered
 * only once the main thread processes events.
 */
#include "ui/kit/MacCommandBus.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace karvel;

namespace {

// Posting MacCommand::togglePlayback reaches listeners of this string, as the first test shows.
const QString togglePlayback = QStringLiteral("MacCommand.togglePlayback");
const QString showLibrary = QStringLiteral("MacCommand.showLibrary");

} // namespace

TEST(MacCommandBus, PostReachesEveryCurrentListenerOfThatNameOnly)
{
    MacCommandBus bus(nullptr);
    QStringList heard;
    bus.subscribe(togglePlayback, nullptr, [&] { heard << QStringLiteral("player"); });
    bus.subscribe(togglePlayback, nullptr, [&] { heard << QStringLiteral("mini player"); });
    bus.subscribe(showLibrary, nullptr, [&] { heard << QStringLiteral("root"); });

    bus.post(MacCommand::togglePlayback);

    // Listeners are told in the order they subscribed, and the showLibrary listener hears nothing.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("player"), QStringLiteral("mini player")}));
}

TEST(MacCommandBus, NamesAreMatchedExactly)
{
    MacCommandBus bus(nullptr);
    int heard = 0;
    bus.subscribe(togglePlayback, nullptr, [&] { ++heard; });

    // Each near miss differs by case, the missing prefix, a trailing space, an extra suffix or
    // being empty.
    for (const char* near : {"MacCommand.toggleplayback", "togglePlayback", "MacCommand.togglePlayback ",
                             "MacCommand.togglePlaybackNow", ""})
        bus.post(QString::fromLatin1(near));
    EXPECT_EQ(heard, 0);

    bus.post(togglePlayback);
    EXPECT_EQ(heard, 1);
}

TEST(MacCommandBus, UnsubscribedOrDestroyedListenersHearNothing)
{
    MacCommandBus bus(nullptr);
    int explicitHeard = 0;
    int contextHeard = 0;
    const auto id = bus.subscribe(togglePlayback, nullptr, [&] { ++explicitHeard; });
    auto screen = std::make_unique<QObject>();
    bus.subscribe(togglePlayback, screen.get(), [&] { ++contextHeard; });

    bus.post(togglePlayback);
    bus.unsubscribe(id);
    // Destroying the context object removes its listener just as unsubscribe does.
    screen.reset();
    bus.post(togglePlayback);

    EXPECT_EQ(explicitHeard, 1);
    EXPECT_EQ(contextHeard, 1);
    EXPECT_EQ(bus.listenerCount(togglePlayback), 0);
}

TEST(MacCommandBus, PostWithNobodyListeningDoesNothing)
{
    MacCommandBus bus(nullptr);
    // The enum form with no listener registered must neither throw nor create one.
    EXPECT_NO_THROW(bus.post(MacCommand::seekForward));
    EXPECT_EQ(bus.listenerCount(QStringLiteral("MacCommand.seekForward")), 0);
}

TEST(MacCommandBus, ListenersChangedDuringAPostFollowThePostStartAndTheirOwnRemoval)
{
    MacCommandBus bus(nullptr);
    QStringList heard;
    MacCommandBus::SubscriptionId closedScreen = 0;
    // The first listener closes another screen and opens a new one while being told.
    bus.subscribe(showLibrary, nullptr, [&] {
        heard << QStringLiteral("first");
        bus.unsubscribe(closedScreen);
        bus.subscribe(showLibrary, nullptr, [&] { heard << QStringLiteral("opened"); });
    });
    closedScreen = bus.subscribe(showLibrary, nullptr, [&] { heard << QStringLiteral("closed"); });

    bus.post(showLibrary);
    // Only first is heard: closed was removed before its turn, and opened joined after the post
    // began.
    EXPECT_EQ(heard, QStringList{QStringLiteral("first")});
}

TEST(MacCommandBus, AListenerMayUnsubscribeItselfWhileBeingTold)
{
    MacCommandBus bus(nullptr);
    int heard = 0;
    MacCommandBus::SubscriptionId self = 0;
    // Assigned before any post, so when the lambda runs its reference to self holds the real id.
    self = bus.subscribe(togglePlayback, nullptr, [&] {
        ++heard;
        bus.unsubscribe(self);
    });

    bus.post(togglePlayback);
    bus.post(togglePlayback);
    // The second post finds no listener left.
    EXPECT_EQ(heard, 1);
}

TEST(MacCommandBus, PostsFromAnotherThreadAreDeliveredOnTheMainThread)
{
    MacCommandBus bus(nullptr);
    std::thread::id deliveredOn;
    int heard = 0;
    bus.subscribe(togglePlayback, nullptr, [&] {
        ++heard;
        deliveredOn = std::this_thread::get_id();
    });

    std::thread worker([&] { bus.post(togglePlayback); });
    worker.join();
    // The worker has finished, yet nothing ran, so the post was queued rather than delivered on
    // the worker.
    EXPECT_EQ(heard, 0) << "a post from a worker waits for the main thread";

    // Processing events on this thread runs the queued delivery here.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}
