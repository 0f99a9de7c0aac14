#include "TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace karvel {
namespace {

struct CliResult {
    int exitCode;
    QByteArray standardOutput;
    QByteArray standardError;
};

CliResult runCli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(KARVEL_CLI_PATH), arguments);
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(LyricsCommand, PrintsTheParseAsAJsonListOfTimesAndTexts)
{
    const QString path = test::writeFile(test::TestEnvironment::instance().makeFolder("lyrics") + "/song.lrc",
                                         QStringLiteral("[ti:曲名]\r\n[00:10.50]サビ/A\r\n[00:05]前奏\r\n[00:20.00]\r\n").toUtf8());
    const CliResult result = runCli({"lyrics", path});
    ASSERT_EQ(result.exitCode, 0) << result.standardError.toStdString();
    const nlohmann::json parsed = nlohmann::json::parse(result.standardOutput.toStdString());
    const nlohmann::json expected = nlohmann::json::parse(R"([{"time":5,"text":"前奏"},{"time":10.5,"text":"サビ/A"}])");
    EXPECT_EQ(parsed, expected);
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
