/*
 * Runs the karvel-cli binary's lyrics command on small files written to the test folder and checks
 * what it prints and how it exits. runCli starts the program once per call, waits for it, and
 * returns the exit code and both output streams. Each test then either parses standard output as
 * JSON or looks for text in standard error.
 */
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace karvel {
namespace {

struct CliResult {
    int exitCode;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Waits at most 30 seconds, so a command that blocks on its input fails the test instead of
// hanging it.
CliResult runCli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KARVEL_CLI_PATH), arguments);
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(LyricsCommand, PrintsTheParseAsAJsonListOfTimesAndTexts)
{
    // The title tag and the line with a time but no text are expected to vanish. The lines come
    // out by time rather than file order: [00:05] gives 5 and [00:10.50] gives 10.5.
    const QString path = test::writeFile(test::TestEnvironment::instance().makeFolder("lyrics") + "/song.lrc",
                                         QStringLiteral("[ti:曲名]\r\n[00:10.50]サビ/A\r\n[00:05]前奏\r\n[00:20.00]\r\n").toUtf8());
    const CliResult result = runCli({"lyrics", path});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const nlohmann::json parsed = nlohmann::json::parse(result.standardOutput.toStdString());
    const nlohmann::json expected = nlohmann::json::parse(R"([{"time":5,"text":"前奏"},{"time":10.5,"text":"サビ/A"}])");
    EXPECT_EQ(parsed, expected);
}

TEST(LyricsCommand, ATimeThatOverflowsIsNoTimeAndNeverNull)
{
    // A minutes field of 1e308 times 60 seconds is larger than the largest double, so that line is
    // expected to be dropped, leaving only b at 1 second.
    const QString path = test::writeFile(test::TestEnvironment::instance().makeFolder("huge") + "/huge.lrc",
                                         "[1e308:00]a\n[00:01]b\n");
    const CliResult result = runCli({"lyrics", path});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    EXPECT_EQ(nlohmann::json::parse(result.standardOutput.toStdString()), nlohmann::json::parse(R"([{"time":1,"text":"b"}])"));
}

TEST(LyricsCommand, AFifoIsRefusedWithoutWaitingForAWriter)
{
    const QString path = test::TestEnvironment::instance().makeFolder("fifo") + "/song.lrc";
    // Opening a FIFO for reading waits for a writer, and none ever comes. The test needs a prompt
    // exit 1 naming the file; a blocking open would run into runCli's 30-second limit instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    const CliResult result = runCli({"lyrics", path});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(result.standardError).contains(QStringLiteral("song.lrc"))) << result.standardError.toStdString();
}

TEST(LyricsCommand, AFileWithoutTimedLinesGivesAnEmptyList)
{
    const QString path = test::writeFile(test::TestEnvironment::instance().makeFolder("plain") + "/plain.lrc", "just words\n");
    const CliResult result = runCli({"lyrics", path});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.trimmed(), "[]");
}

TEST(LyricsCommand, AMissingFileFailsWithAJapaneseMessage)
{
    const CliResult result = runCli({"lyrics", test::TestEnvironment::instance().root() + "/absent.lrc"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(result.standardError).contains(QStringLiteral("読み込めませんでした")));
}

} // namespace
} // namespace karvel
