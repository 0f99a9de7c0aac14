#include "TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace karvel {
namespace {

struct CliResult {
    int exitCode;
    QByteArray standardOutput;
    QString standardError;
};

class BindingsCommand : public testing::Test {
protected:
    CliResult run(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KARVEL_CLI_PATH), QStringList{QStringLiteral("bindings")} + arguments);
        process.waitForFinished(30000);
        return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
    }

    nlohmann::json inputsOf(const std::string& command)
    {
        const CliResult listed = run({QStringLiteral("list"), QStringLiteral("--json")});
        for (const nlohmann::json& entry : nlohmann::json::parse(listed.standardOutput.toStdString())) {
            if (entry["command"] == command)
                return entry["inputs"];
        }
        return nullptr;
    }

    QString configHome = test::TestEnvironment::instance().makeFolder(QStringLiteral("config-%1").arg(++folders));
    static inline int folders = 0;
};

TEST_F(BindingsCommand, SetsUnsetsAndResetsWhatTheListShows)
{
    ASSERT_EQ(run({"set", "holdToPlay", "midi:cc:64:hold"}).exitCode, 0);
    ASSERT_EQ(run({"set", "togglePlayback", "midi:note:60"}).exitCode, 0);
    EXPECT_EQ(inputsOf("holdToPlay"), nlohmann::json::parse(R"(["midi:cc:64:hold"])"));
    EXPECT_EQ(inputsOf("togglePlayback"), nlohmann::json::parse(R"(["key:Space","midi:note:60"])"));
    ASSERT_EQ(run({"unset", "togglePlayback", "key:Space"}).exitCode, 0);
    EXPECT_EQ(inputsOf("togglePlayback"), nlohmann::json::parse(R"(["midi:note:60"])"));
    const CliResult rows = run({"list"});
    EXPECT_TRUE(rows.standardOutput.contains("holdToPlay\t押している間だけ再生\tmidi:cc:64:hold\n")) << rows.standardOutput.toStdString();
    EXPECT_TRUE(rows.standardOutput.contains("addMarker\tマーカーを付ける\tkey:M\n")) << rows.standardOutput.toStdString();
    EXPECT_TRUE(rows.standardOutput.contains("toggleCountIn\tカウントインのオン/オフ（未対応）\t\n")) << rows.standardOutput.toStdString();
    ASSERT_EQ(run({"reset"}).exitCode, 0);
    EXPECT_EQ(inputsOf("togglePlayback"), nlohmann::json::parse(R"(["key:Space"])"));
    EXPECT_EQ(inputsOf("holdToPlay"), nlohmann::json::array());
}

TEST_F(BindingsCommand, AnInputUsedElsewhereMovesOnlyWhenAsked)
{
    const CliResult refused = run({"set", "seekForward", "key:Space"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.standardError.contains(QStringLiteral("「再生/一時停止」に割り当てられています"))) << refused.standardError.toStdString();
    EXPECT_EQ(inputsOf("seekForward"), nlohmann::json::parse(R"(["key:Right"])"));
    ASSERT_EQ(run({"set", "seekForward", "key:Space", "--move"}).exitCode, 0);
    EXPECT_EQ(inputsOf("togglePlayback"), nlohmann::json::array());
}

struct Refusal {
    QStringList arguments;
    const char* message;
};

TEST_F(BindingsCommand, UnknownCommandsAndMalformedInputsFailInJapanese)
{
    const Refusal refusals[] = {
        {{"set", "frobnicate", "midi:note:1"}, "「frobnicate」という操作はありません"},
        {{"set", "togglePlayback", "midi:note:300"}, "入力「midi:note:300」が読めません"},
        {{"set", "togglePlayback", "pedal:1"}, "入力「pedal:1」が読めません"},
        {{"unset", "togglePlayback", "midi:pc:3"}, "割り当てられていません"},
        {{"set", "holdToPlay", "midi:pc:3"}, "離したことが分かる入力"},
    };
    for (const Refusal& refusal : refusals) {
        const CliResult result = run(refusal.arguments);
        EXPECT_EQ(result.exitCode, 1) << refusal.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.standardError.contains(QString::fromUtf8(refusal.message))) << result.standardError.toStdString();
    }
}

} // namespace
} // namespace karvel
