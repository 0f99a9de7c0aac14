/*
 * Implements the dropbox command. It signs in without a browser through an authorization URL and a
 * pasted redirect, signs out, lists a folder, and imports files into the library. Every subcommand
 * uses one DropboxClient built from the keychain and from endpoints in the user defaults. Each
 * asynchronous step is awaited with awaitTask, and listing and importing first await restore.
 */
#include "cli/DropboxCommands.h"

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "import/DropboxClient.h"
#include "import/DropboxImport.h"
#include "library/Library.h"
#include "shared/AwaitTask.h"
#include "shared/Json.h"
#include "shared/KeychainStore.h"
#include "shared/UserDefaults.h"
#include "shared/Uuid.h"

#include <QNetworkAccessManager>

namespace karvel::cli {

namespace {

// Text output is one row per entry: kind, lower-case path, name.
void printEntries(const QList<DropboxEntry>& entries, bool asJson)
{
    if (asJson) {
        json::Ordered array = json::Ordered::array();
        for (const DropboxEntry& entry : entries) {
            json::Ordered object = json::Ordered::object();
            object["id"] = json::utf8(entry.id);
            object["name"] = json::utf8(entry.name);
            object["pathLower"] = json::utf8(entry.pathLower);
            object["isFolder"] = entry.isFolder;
            array.push_back(std::move(object));
        }
        printBytes(json::encode(array));
        return;
    }
    for (const DropboxEntry& entry : entries)
        printRow({entry.isFolder ? QStringLiteral("folder") : QStringLiteral("file"), entry.pathLower, entry.name});
}

// One file after another, each id printed as it joins; the first failure stops, as in the sheet.
int importEach(DropboxClient& client, const QStringList& paths)
{
    Library library;
    for (const QString& path : paths) {
        // The imported name is the path's last segment: /Music/a.mp3 gives a.mp3.
        const QString name = path.section(QLatin1Char('/'), -1);
        // Each id prints before the next file starts; an exception from awaitTask ends the loop
        // with the earlier ids already printed.
        printLine(uuidText(awaitTask(importDropboxFile(client, library, path, name))));
    }
    return 0;
}

} // namespace

int runDropboxCommand(const QStringList& words)
{
    // The subcommand must come first: `dropbox --json ls` takes --json as the subcommand and ends
    // in the usage error.
    const QString sub = words.value(0);
    const Arguments arguments(words.mid(1), {}, {QStringLiteral("--json")});
    QNetworkAccessManager network;
    SecretServiceKeychain keychain;
    // The terminal's sign-in opens no browser: auth-url prints the page to open.
    DropboxClient client(DropboxEndpoints::fromSettings(UserDefaults::standard()), keychain, network,
                         [](const QUrl&) { return false; });

    if (sub == QLatin1String("auth-url")) {
        // A count of 0 rejects any word after the subcommand.
        arguments.requirePositional(0, QStringLiteral("dropbox auth-url"));
        printLine(awaitTask(client.startDetachedSignIn()).toString(QUrl::FullyEncoded));
        return 0;
    }
    if (sub == QLatin1String("finish")) {
        arguments.requirePositional(1, QStringLiteral("dropbox finish REDIRECT_URL"));
        awaitTask(client.finishDetachedSignIn(QUrl(arguments.positional(0))));
        return 0;
    }
    if (sub == QLatin1String("signout")) {
        arguments.requirePositional(0, QStringLiteral("dropbox signout"));
        awaitTask(client.signOut());
        return 0;
    }
    if (sub == QLatin1String("ls")) {
        if (arguments.positional().size() > 1)
            throw usageError(QStringLiteral("dropbox ls [PATH] [--json]"));
        // Dropbox names its root by the empty path.
        const QString path = arguments.positional(0) == QStringLiteral("/") ? QString() : arguments.positional(0);
        // restore is awaited before listing and importing, but not before auth-url, finish or
        // signout.
        awaitTask(client.restore());
        printEntries(awaitTask(client.listFolder(path)), arguments.flag(QStringLiteral("--json")));
        return 0;
    }
    if (sub == QLatin1String("import")) {
        arguments.requireAtLeast(1, QStringLiteral("dropbox import PATH..."));
        awaitTask(client.restore());
        // At least one path; paths are imported in the order given.
        return importEach(client, arguments.positional());
    }
    throw usageError(QStringLiteral("dropbox (auth-url | finish REDIRECT_URL | ls [PATH] [--json] | import PATH... | signout)"));
}

} // namespace karvel::cli
