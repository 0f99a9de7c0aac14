/*
 * Runs the tool by taking its first word as a subcommand name and passing the remaining words to
 * the matching runner in a fixed table, then returns that runner's exit code. Help and version
 * words are answered before the table is searched. An Error thrown by a runner is printed and
 * gives exit code 1. A missing or unknown name prints every table name and gives exit code 2.
 */
#include "cli/AnalyzeCommand.h"
#include "cli/Arguments.h"
#include "cli/BindingCommands.h"
#include "cli/DropboxCommands.h"
#include "cli/EngineCommands.h"
#include "cli/ImportCommands.h"
#include "cli/LyricsCommand.h"
#include "cli/Output.h"
#include "cli/PracticeCommands.h"
#include "cli/StoreCommands.h"
#include "cli/SyncCommands.h"
#include "cli/SyncServerCommand.h"
#include "cli/Usage.h"
#include "shared/Version.h"
#include "shared/LocalPath.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>

namespace {

// The handler Qt had before ours. It stays null until main installs the filter, and afterwards
// critical and fatal messages are still passed to it.
QtMessageHandler defaultMessageHandler = nullptr;

struct Command {
    const char* name;
    std::function<int(const QStringList&)> run;
};

// Searched in order by exact name, and the usage error lists the names in this order. If a name
// were listed twice, only its first runner could ever be reached.
const Command commands[] = {
    {"analyze", karvel::cli::runAnalyzeCommand},
    {"bindings", karvel::cli::runBindingsCommand},
    {"collection", karvel::cli::runMusicCollectionCommand},
    {"drill", karvel::cli::runDrillCommand},
    {"dropbox", karvel::cli::runDropboxCommand},
    {"export-section", karvel::cli::runExportSectionCommand},
    {"library", karvel::cli::runLibraryCommand},
    {"loop", karvel::cli::runLoopCommand},
    {"lyrics", karvel::cli::runLyricsCommand},
    {"marker", karvel::cli::runMarkerCommand},
    {"peaks", karvel::cli::runPeaksCommand},
    {"playlist", karvel::cli::runPlaylistCommand},
    {"practice-log", karvel::cli::runPracticeLogCommand},
    {"probe", karvel::cli::runProbeCommand},
    {"record", karvel::cli::runRecordCommand},
    {"render", karvel::cli::runRenderCommand},
    {"settings", karvel::cli::runSettingsCommand},
    {"sync", karvel::cli::runSyncCommand},
    {"sync-server", karvel::cli::runSyncServerCommand},
    {"track-settings", karvel::cli::runTrackSettingsCommand},
};

// Qt's own notes (an audio server it cannot reach, for one) are not for the person at the
// terminal: standard error carries only the command's error.
void dropQtNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // If no previous handler was returned, critical and fatal messages are dropped as well.
    if ((type == QtCriticalMsg || type == QtFatalMsg) && defaultMessageHandler)
        defaultMessageHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    // Installed before the application object is built, so messages from its construction are
    // filtered too.
    defaultMessageHandler = qInstallMessageHandler(dropQtNotes);
    QCoreApplication app(argc, argv);
    // Read by their bytes, so that a file name that is no UTF-8 still names its file.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words.append(karvel::pathFromLocalBytes(argv[i]));
    // With no arguments the name is empty. It matches no command and falls through to the usage
    // error with exit code 2.
    const QString name = words.isEmpty() ? QString() : words.takeFirst();
    if (name == QStringLiteral("--help") || name == QStringLiteral("-h") || name == QStringLiteral("help")) {
        karvel::cli::printLine(karvel::cli::usageText());
        return 0;
    }
    if (name == QStringLiteral("--version")) {
        karvel::cli::printLine(QStringLiteral("karvel-cli ") + karvel::karvelVersion());
        return 0;
    }
    for (const Command& command : commands) {
        if (name != QLatin1String(command.name))
            continue;
        // Only karvel::Error is caught here. A runner reports its ordinary failures through its
        // own return value, and any other exception propagates.
        try {
            return command.run(words);
        } catch (const karvel::Error& error) {
            karvel::cli::printError(error.description());
            return 1;
        }
    }
    QStringList names;
    for (const Command& command : commands)
        names.append(QLatin1String(command.name));
    // The names are joined in table order, for example "(analyze | bindings | ... |
    // track-settings) ...".
    karvel::cli::printError(karvel::cli::usageError(QStringLiteral("(%1) ...").arg(names.join(QStringLiteral(" | ")))).description());
    return 2;
}
