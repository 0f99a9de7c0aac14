#include "cli/Arguments.h"
#include "cli/DropboxCommands.h"
#include "cli/EngineCommands.h"
#include "cli/LyricsCommand.h"
#include "cli/StoreCommands.h"
#include "cli/SyncCommands.h"
#include "cli/SyncServerCommand.h"

#include <QCoreApplication>

#include <cstdio>
#include <functional>

namespace {

struct Command {
    const char* name;
    std::function<int(const QStringList&)> run;
};

const Command commands[] = {
    {"dropbox", karvel::cli::runDropboxCommand},
    {"export-section", karvel::cli::runExportSectionCommand},
    {"library", karvel::cli::runLibraryCommand},
    {"lyrics", karvel::cli::runLyricsCommand},
    {"peaks", karvel::cli::runPeaksCommand},
    {"playlist", karvel::cli::runPlaylistCommand},
    {"probe", karvel::cli::runProbeCommand},
    {"render", karvel::cli::runRenderCommand},
    {"settings", karvel::cli::runSettingsCommand},
    {"sync", karvel::cli::runSyncCommand},
    {"sync-server", karvel::cli::runSyncServerCommand},
};

void printError(const QString& text)
{
    const QByteArray bytes = QStringLiteral("karvel-cli: %1\n").arg(text).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList words = QCoreApplication::arguments().mid(1);
    const QString name = words.isEmpty() ? QString() : words.takeFirst();
    for (const Command& command : commands) {
        if (name != QLatin1String(command.name))
            continue;
        try {
            return command.run(words);
        } catch (const karvel::Error& error) {
            printError(error.description());
            return 1;
        }
    }
    QStringList names;
    for (const Command& command : commands)
        names.append(QLatin1String(command.name));
    printError(karvel::cli::usageError(QStringLiteral("(%1) ...").arg(names.join(QStringLiteral(" | ")))).description());
    return 2;
}
