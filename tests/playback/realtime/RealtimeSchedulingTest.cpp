/*
 * Tests RealtimeScheduling, which moves the calling thread to real-time scheduling either directly
 * or through RealtimeKit over D-Bus. A FakeRealtimeKit is registered on a private bus under the
 * RealtimeKit name. It answers property reads and MakeThreadRealtime calls, and records the thread
 * id, the priority, and the caller's RLIMIT_RTTIME at the moment of the call. promoteNewThread
 * runs the promotion on a fresh thread while the test thread runs events, so the fake can answer.
 * SetUp saves RLIMIT_RTTIME, and TearDown restores it and unregisters the fake.
 */
#include "PrivateBus.h"
#include "playback/RealtimeScheduling.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <optional>
#include <thread>

namespace karvel::playback {
namespace {

using karvel::test::PrivateBus;

// The answer to every property read other than MaxRealtimePriority; it is compared below with
// RLIMIT_RTTIME, which Linux counts in microseconds.
constexpr qlonglong kLongestRun = 200000;
constexpr int kPriority = RealtimeScheduling::kDeliveryPriority;

// RealtimeKit as rtkit-daemon answers, recording what it was asked and the caller's limit at the time.
class FakeRealtimeKit : public QDBusVirtualObject {
public:
    // Below kPriority in the first test, so the client must ask for this value instead of its own.
    int highestPriority = 2;
    bool refuses = false;

    std::optional<quint64> askedThread;
    std::optional<quint32> askedPriority;
    rlimit limitWhenAsked{};

    // An empty introspection; the client calls by name, so none is needed.
    QString introspect(const QString&) const override { return {}; }
    // Runs in this process, so getrlimit reads the very limit the client set before asking.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QStringLiteral("Get")) {
            // Argument 1 of a Properties Get call is the property name.
            const QString property = message.arguments().value(1).toString();
            const QVariant value = property == QStringLiteral("MaxRealtimePriority") ? QVariant(highestPriority)
                                                                                      : QVariant(kLongestRun);
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        // Returning false leaves other calls for Qt to answer as unhandled.
        if (message.member() != QStringLiteral("MakeThreadRealtime"))
            return false;
        // The call's arguments are the thread id, then the priority.
        askedThread = message.arguments().value(0).toULongLong();
        askedPriority = message.arguments().value(1).toUInt();
        ::getrlimit(RLIMIT_RTTIME, &limitWhenAsked);
        // When `refuses` is set, the call gets an access-denied error instead of an empty reply.
        return connection.send(refuses ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                                                  QStringLiteral("Operation not permitted"))
                                       : message.createReply());
    }
};

// What a promotion returned, and the kernel id of the thread it ran on.
struct Promotion {
    RealtimeScheduling::Outcome outcome;
    pid_t thread;
};

class RealtimeSchedulingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = new PrivateBus; }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(bus->address().isEmpty());
        ::getrlimit(RLIMIT_RTTIME, &m_savedLimit);
    }
    // Raising a limit again needs root; elsewhere the lowered one stays for this test process only.
    void TearDown() override
    {
        ::setrlimit(RLIMIT_RTTIME, &m_savedLimit);
        stopServingRealtimeKit();
    }

    // Also called from TearDown in tests that never served a kit, where the connection is not
    // connected.
    void stopServingRealtimeKit()
    {
        if (!m_kitConnection.isConnected())
            return;
        m_kitConnection.unregisterService(QStringLiteral("org.freedesktop.RealtimeKit1"));
        m_kitConnection.unregisterObject(QStringLiteral("/org/freedesktop/RealtimeKit1"));
    }

    void serveRealtimeKit(FakeRealtimeKit& kit)
    {
        // A connection of its own, so the kit's replies reach the client as if sent by another
        // peer.
        m_kitConnection = bus->connect(QStringLiteral("realtime-kit"));
        ASSERT_TRUE(m_kitConnection.registerVirtualObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &kit));
        ASSERT_TRUE(m_kitConnection.registerService(QStringLiteral("org.freedesktop.RealtimeKit1")));
    }

    // Promotes a thread of its own (so this one keeps its scheduling) while this one serves the bus.
    static Promotion promoteNewThread(bool tryDirect)
    {
        // tryDirect selects whether direct scheduling is attempted as well as RealtimeKit.
        RealtimeScheduling scheduling(bus->connect(QStringLiteral("realtime-client")), kPriority, tryDirect);
        std::promise<Promotion> done;
        auto result = done.get_future();
        std::thread thread([&] {
            const auto outcome = scheduling.promoteCurrentThread();
            // The kernel thread id, which is what the fake records as the asked thread.
            done.set_value({outcome, pid_t(::syscall(SYS_gettid))});
        });
        // The fake's replies are sent from this thread's event loop, so events must keep running
        // until the promoted thread finishes.
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        thread.join();
        return result.get();
    }

    static PrivateBus* bus;
    QDBusConnection m_kitConnection{QString()};
    rlimit m_savedLimit{};
};

PrivateBus* RealtimeSchedulingTest::bus = nullptr;

TEST_F(RealtimeSchedulingTest, AsksRealtimeKitForTheCallingThreadWithinItsLimits)
{
    FakeRealtimeKit kit;
    serveRealtimeKit(kit);
    const Promotion promotion = promoteNewThread(false);

    EXPECT_EQ(promotion.outcome, RealtimeScheduling::Outcome::realtimeKit);
    ASSERT_TRUE(kit.askedThread.has_value());
    EXPECT_EQ(*kit.askedThread, quint64(promotion.thread));
    // The promoted thread is not the process's main thread.
    EXPECT_NE(promotion.thread, ::getpid());
    // Its own priority is above what this RealtimeKit grants, so it asks for the most it may have.
    EXPECT_EQ(kit.askedPriority, quint32(kit.highestPriority));
    // Before asking, the client lowered the hard limit to a finite value no greater than what
    // RealtimeKit allows, with the soft limit beneath it.
    EXPECT_NE(kit.limitWhenAsked.rlim_max, RLIM_INFINITY);
    EXPECT_LE(kit.limitWhenAsked.rlim_max, rlim_t(kLongestRun));
    EXPECT_LE(kit.limitWhenAsked.rlim_cur, kit.limitWhenAsked.rlim_max);
}

TEST_F(RealtimeSchedulingTest, LeavesTheThreadAsItWasWhenRealtimeKitRefusesOrIsMissing)
{
    {
        FakeRealtimeKit kit;
        kit.refuses = true;
        serveRealtimeKit(kit);
        EXPECT_EQ(promoteNewThread(false).outcome, RealtimeScheduling::Outcome::unchanged);
        // The refused call was still made.
        EXPECT_TRUE(kit.askedThread.has_value());
        stopServingRealtimeKit();
    }
    EXPECT_EQ(promoteNewThread(false).outcome, RealtimeScheduling::Outcome::unchanged);
    // With a disconnected bus and no direct attempt, the outcome is unchanged as well.
    EXPECT_EQ(RealtimeScheduling(QDBusConnection(QString()), kPriority, false).promoteCurrentThread(),
              RealtimeScheduling::Outcome::unchanged);
}

TEST_F(RealtimeSchedulingTest, SchedulesTheThreadFirstInFirstOutWherePermitted)
{
    rlimit allowance{};
    ::getrlimit(RLIMIT_RTPRIO, &allowance);
    // Root may always schedule in real time; otherwise RLIMIT_RTPRIO must reach kPriority.
    if (::geteuid() != 0 && allowance.rlim_cur < rlim_t(kPriority))
        GTEST_SKIP() << "this user may not schedule threads in real time";

    int policy = -1;
    sched_param parameters{};
    std::thread thread([&] {
        // An unconnected bus, so only the direct attempt can succeed.
        RealtimeScheduling(QDBusConnection(QString()), kPriority, true).promoteCurrentThread();
        policy = ::sched_getscheduler(0);
        ::sched_getparam(0, &parameters);
    });
    thread.join();
    // sched_getscheduler reports SCHED_RESET_ON_FORK ORed into the policy, so children of the
    // thread do not inherit real-time scheduling.
    EXPECT_EQ(policy, SCHED_FIFO | SCHED_RESET_ON_FORK);
    EXPECT_EQ(parameters.sched_priority, kPriority);
    // Only the promoted thread changed; the test's own thread is still SCHED_OTHER.
    EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
}

} // namespace
} // namespace karvel::playback
