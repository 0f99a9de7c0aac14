/*
 * Starts the player. It answers --help and --version without a display and routes termination
 * signals to quit. File arguments go to an instance that is already running, or else this instance
 * listens for later ones. The files are queued as open requests, and then the QML window loads.
 */
#include "app/ApplicationSetup.h"
#include "app/OpenRequests.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignal.h"
#include "shared/Version.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstring>
#include <optional>

Q_IMPORT_QML_PLUGIN(Karvel_AppPlugin)

namespace {

const char usage[] = "使い方: karvel [FILE...]\n"
                     "  FILE を取り込み、最初の曲を再生します。KARVEL がもう開いていれば、その窓に渡します。\n"
                     "  --help     この説明を表示する\n"
                     "  --version  バージョンを表示する\n";

// Answered before the window opens, so they work without a display.
std::optional<int> answerInformationRequest(int argc, char** argv)
{
    // Only a lone argument can be one of these; any other command line falls through to a normal
    // start.
    if (argc != 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("karvel %s\n", karvel::karvelVersion().toUtf8().constData());
        return 0;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> answered = answerInformationRequest(argc, argv))
        return *answered;
    karvel::preferDesktopFileChooser();
    // An application of widgets: where the desktop offers no file chooser, Qt's own dialog of
    // widgets is the one that picks several files at once.
    QApplication application(argc, argv);
    // Created after the application and destroyed before it; a signal makes exec() return just as
    // closing the window does.
    karvel::TerminationSignal termination;
    QObject::connect(&termination, &karvel::TerminationSignal::received, &application, &QCoreApplication::quit);
    // Paths are resolved here, against this process's working directory, before any of them is
    // forwarded.
    const QStringList files =
        karvel::OpenRequests::requestsFromArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());

    karvel::SingleInstance instance(karvel::SingleInstance::socketPathForLibrary());
    // When a running instance takes the files, this process exits with 0 without configuring or
    // loading anything.
    if (instance.forwardToRunning(files))
        return 0;
    instance.listen();

    karvel::configureApplication();
    karvel::OpenRequests& requests = karvel::OpenRequests::instance();
    if (!files.isEmpty())
        requests.add(files);
    // Files forwarded later by other launches join the same queue as this command line's files.
    QObject::connect(&instance, &karvel::SingleInstance::argumentsReceived, &requests, &karvel::OpenRequests::add);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Karvel/App/MusicApp.qml")));
    // A failed QML load leaves no root object; the process then exits with 1 instead of running an
    // event loop with no window.
    if (engine.rootObjects().isEmpty())
        return 1;
    return QApplication::exec();
}
