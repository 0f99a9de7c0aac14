/*
 * Runs the settings and sync commands against the standard user defaults. settings reads or writes
 * one key, storing the exact words "true" and "false" as Booleans, and passes the sync server
 * value through requireNoPasswordIn before storing it. sync either resets the engine's sync state
 * or runs one full pass: it loads the library, playlists and practice memory, hands them to a
 * CloudSyncEngine, waits for the pass to end and reports its state as text or JSON.
 */
#include "cli/SyncCommands.h"

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "library/Library.h"
#include "playlists/PlaylistStore.h"
#include "practice/PracticeMemory.h"
#include "shared/Json.h"
#include "shared/UserDefaults.h"
#include "sync/CloudSyncEngine.h"
#include "sync/LibraryKinds.h"
#include "sync/PracticeKinds.h"
#include "sync/ServerPasswords.h"
#include "sync/ServerUri.h"
#include "sync/servers/CloudServers.h"

#include <QCoroTask>

namespace karvel::cli {

namespace {

QString stateName(CloudSyncEngine::State state)
{
    // Maps each engine state to the name sync prints; a value outside the listed states falls
    // through to an empty string.
    switch (state) {
    case CloudSyncEngine::State::unavailable:
        return QStringLiteral("unavailable");
    case CloudSyncEngine::State::failed:
        return QStringLiteral("failed");
    case CloudSyncEngine::State::disabled:
        return QStringLiteral("disabled");
    case CloudSyncEngine::State::idle:
        return QStringLiteral("idle");
    case CloudSyncEngine::State::syncing:
        return QStringLiteral("syncing");
    }
    return {};
}

} // namespace

int runSettingsCommand(const QStringList& words)
{
    const QString usage = QStringLiteral("settings get KEY | settings set KEY VALUE");
    const Arguments arguments(words, {}, {});
    UserDefaults& defaults = UserDefaults::standard();
    if (arguments.positional(0) == QStringLiteral("get")) {
        arguments.requirePositional(2, usage);
        // A missing key prints nothing and exits with 1, so a caller can tell it apart from a key
        // whose value is empty.
        if (!defaults.contains(arguments.positional(1)))
            return 1;
        printLine(defaults.stringValue(arguments.positional(1)));
        return 0;
    }
    if (arguments.positional(0) == QStringLiteral("set")) {
        arguments.requirePositional(3, usage);
        const QString value = arguments.positional(2);
        // The server address goes through requireNoPasswordIn before it can reach the stored
        // defaults.
        if (arguments.positional(1) == syncKeys::server)
            requireNoPasswordIn(value);
        // Only the exact lowercase words become Booleans; "True" or "1" are stored as strings.
        if (value == QStringLiteral("true") || value == QStringLiteral("false"))
            defaults.setValue(arguments.positional(1), value == QStringLiteral("true"));
        else
            defaults.setValue(arguments.positional(1), value);
        return 0;
    }
    throw usageError(usage);
}

int runSyncCommand(const QStringList& words)
{
    const Arguments arguments(words, {}, {QStringLiteral("--json")});
    // reset is checked first because it takes its own positional word; it builds an engine only to
    // clear its sync state and opens no library, playlist or practice data.
    if (arguments.positional(0) == QStringLiteral("reset")) {
        arguments.requirePositional(1, QStringLiteral("sync reset"));
        CloudSyncEngine engine(UserDefaults::standard(), &openCloudDatabase, &readServerPassword);
        engine.resetSyncState();
        return 0;
    }
    arguments.requirePositional(0, QStringLiteral("sync [--json] | sync reset"));

    Library library;
    PlaylistStore playlistStore;
    PracticeMemory practice;
    // Expired practice records are removed before the engine is given the practice memory.
    practice.removeExpired(Timestamp::now());
    CloudSyncEngine engine(UserDefaults::standard(), &openCloudDatabase, &readServerPassword);
    // The stores are handed to the engine before runSync starts the pass; QCoro::waitFor blocks
    // this synchronous command until that coroutine finishes.
    syncLibraryAndPlaylists(engine, library, playlistStore);
    syncPracticeMemory(engine, practice);
    QCoro::waitFor(engine.runSync());

    const bool failed = engine.state() == CloudSyncEngine::State::failed;
    if (arguments.flag(QStringLiteral("--json"))) {
        json::Ordered object = json::Ordered::object();
        object["state"] = json::utf8(stateName(engine.state()));
        object["message"] = json::utf8(engine.stateMessage());
        // lastSyncedAt is written as its reference seconds, or as JSON null when the engine has no
        // sync time.
        if (engine.lastSyncedAt())
            object["lastSyncedAt"] = json::number(engine.lastSyncedAt()->referenceSeconds);
        else
            object["lastSyncedAt"] = nullptr;
        // Each list of the last pass report becomes a JSON array of strings.
        const auto texts = [](const QStringList& list) {
            json::Ordered array = json::Ordered::array();
            for (const QString& text : list)
                array.push_back(json::utf8(text));
            return array;
        };
        object["unreadableRecords"] = texts(engine.lastPassReport().unreadableRecords);
        object["refusedAudio"] = texts(engine.lastPassReport().refusedAudio);
        object["audioOverQuota"] = texts(engine.lastPassReport().audioOverQuota);
        printBytes(json::encode(object));
    } else {
        printLine(failed ? QStringLiteral("failed: ") + engine.stateMessage() : stateName(engine.state()));
    }
    // Only the failed state exits with 1; unavailable and disabled still exit with 0.
    return failed ? 1 : 0;
}

} // namespace karvel::cli
