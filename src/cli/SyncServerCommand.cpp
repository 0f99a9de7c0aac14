/*
 * Serves the sync-server command for an administrator: init applies the schema through
 * PostgresServerAdmin, and add-user adds a user whose password comes from standard input. Both
 * first turn the URI into an admin login, refusing anything that is not a valid postgresql or
 * postgres URL. Reading the password switches terminal echo off only while a person is typing it.
 */
#include "cli/SyncServerCommand.h"

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "sync/ServerUri.h"
#include "sync/postgres/PostgresServerAdmin.h"

#include <QUrl>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace karvel::cli {

namespace {

const QString usage = QStringLiteral("sync-server init URI | sync-server add-user URI NAME  (password on standard input)");

PgLogin adminLogin(const QString& uri)
{
    // StrictMode makes a malformed URI invalid instead of silently corrected; the error shows the
    // URI with any password taken out.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QStringLiteral("postgresql") && url.scheme() != QStringLiteral("postgres")))
        throw Error(QStringLiteral("サーバーのURI「%1」を読めません。postgresql:// で始まるURIを指定してください。").arg(withoutPasswords(uri)));
    // The login carries the URI exactly as given, with an empty second field.
    return {uri, QString()};
}

// One line from standard input, without echo when a person types it.
QString readPassword()
{
    // The prompt goes to standard error so standard output stays clean; when input is piped, no
    // prompt is shown and echo is left untouched.
    const bool typed = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (typed) {
        std::fputs("パスワード: ", stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    std::string line;
    std::getline(std::cin, line);
    if (typed) {
        // Echo is restored right after the read, and a newline is written because the typed Enter
        // was not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    // Drops a carriage return left by CRLF input: the line "abc\r" becomes "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

int runSyncServerCommand(const QStringList& words)
{
    const Arguments arguments(words, {}, {});
    if (arguments.positional(0) == QStringLiteral("init")) {
        arguments.requirePositional(2, usage);
        PostgresServerAdmin(adminLogin(arguments.positional(1))).applySchema();
        printLine(QStringLiteral("同期サーバーのスキーマを用意しました。"));
        return 0;
    }
    if (arguments.positional(0) == QStringLiteral("add-user")) {
        arguments.requirePositional(3, usage);
        PostgresServerAdmin admin(adminLogin(arguments.positional(1)));
        // The password is read only after the admin login is built, so an unreadable URI fails
        // before anything is asked.
        admin.addUser(arguments.positional(2), readPassword());
        printLine(QStringLiteral("ユーザー「%1」が同期できるようになりました。").arg(arguments.positional(2)));
        return 0;
    }
    throw usageError(usage);
}

} // namespace karvel::cli
