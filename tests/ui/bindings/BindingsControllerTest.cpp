/*
 * Checks that a running BindingsController picks up binding changes that the separate command-line
 * tool writes to the settings file. The test counts bindingsChanged signals and first changes an
 * unrelated setting to show that no signal follows. It then runs the tool to set a MIDI input, set
 * a key and reset, polling the controller's command and shortcut lists after each run until they
 * change.
 */
#include "ui/bindings/BindingsController.h"

#include "shared/EventLoopWait.h"
#include "shared/UserDefaults.h"

#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace karvel;

namespace {

// Finds the command by id and returns the text of each of its inputs; an unknown id yields an
// empty list.
QStringList inputsOf(const BindingsController& controller, const QString& commandId)
{
    for (const QVariant& command : controller.commands()) {
        const QVariantMap fields = command.toMap();
        if (fields.value(QStringLiteral("id")).toString() != commandId)
            continue;
        QStringList texts;
        for (const QVariant& input : fields.value(QStringLiteral("inputs")).toList())
            texts.append(input.toMap().value(QStringLiteral("text")).toString());
        return texts;
    }
    return {};
}

// A failed ASSERT here ends only this helper, not the test. It fails if the tool takes over 30
// seconds or exits non-zero, and prints the tool's merged output.
void runCli(const QStringList& arguments)
{
    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QStringLiteral(KARVEL_CLI_PATH), arguments);
    ASSERT_TRUE(cli.waitForFinished(30000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAll().toStdString();
}

// The window's bindings follow the settings file while it runs, not only from its next start.
TEST(BindingsController, FollowsTheBindingsTheCommandLineToolChanges)
{
    BindingsController controller(nullptr);
    int notices = 0;
    QObject::connect(&controller, &BindingsController::bindingsChanged, [&] { ++notices; });
    ASSERT_FALSE(inputsOf(controller, QStringLiteral("restartLoop")).contains(QStringLiteral("midi:note:61")));

    // Another setting in the same file: the bindings, and the window's shortcuts, stay as they are.
    UserDefaults::standard().setValue(QStringLiteral("proToolsExpanded"), true);
    // Well past the watch's settling time.
    EXPECT_FALSE(waitUntil([&] { return notices > 0; }, 1500));
    runCli({QStringLiteral("bindings"), QStringLiteral("set"), QStringLiteral("restartLoop"), QStringLiteral("midi:note:61")});
    EXPECT_TRUE(waitUntil([&] { return inputsOf(controller, QStringLiteral("restartLoop")).contains(QStringLiteral("midi:note:61")); }, 10000));
    // Exactly one notice: the unrelated write gave none, and the tool's single change gave one.
    EXPECT_EQ(notices, 1);

    runCli({QStringLiteral("bindings"), QStringLiteral("set"), QStringLiteral("togglePlayback"), QStringLiteral("key:P")});
    EXPECT_TRUE(waitUntil([&] {
        for (const QVariant& binding : controller.keyBindings()) {
            const QVariantMap fields = binding.toMap();
            if (fields.value(QStringLiteral("command")).toString() == QStringLiteral("togglePlayback")
                && fields.value(QStringLiteral("keys")).toString() == QStringLiteral("P"))
                return true;
        }
        return false;
    }, 10000)) << "the window's shortcuts take the new key";

    // Reset must remove the MIDI input set above, leaving restartLoop with no inputs.
    runCli({QStringLiteral("bindings"), QStringLiteral("reset")});
    EXPECT_TRUE(waitUntil([&] { return inputsOf(controller, QStringLiteral("restartLoop")).isEmpty(); }, 10000));
}

} // namespace
