/*
 * Implements the analyze command. It parses the file and --meter, runs the song analysis, and
 * prints tempo, beats, bars, key and tuning. The output is either ordered JSON or lines of
 * Japanese text. Values bound for the JSON are rounded to fixed steps first.
 */
#include "cli/AnalyzeCommand.h"

#include "analysis/SongAnalysis.h"
#include "cli/Arguments.h"
#include "cli/Output.h"
#include "shared/Json.h"

#include <cmath>

namespace karvel::cli {

namespace {

const QString kAnalyzeUsage = QStringLiteral("analyze FILE [--meter 4/4|3/4|6/8] [--json]");

// Milliseconds are finer than any beat is placed; the rest is rounded as far as it means something.
double rounded(double value, double perUnit)
{
    // Rounds to a step of 1/perUnit: rounded(120.4567, 100) rounds 12045.67 to 12046, which
    // divided by 100 gives 120.46.
    return std::round(value * perUnit) / perUnit;
}

json::Ordered secondsList(const std::vector<double>& times)
{
    json::Ordered list = json::Ordered::array();
    // Each beat time goes out to the millisecond, so 1.23456 becomes 1.235.
    for (const double time : times)
        list.push_back(json::number(rounded(time, 1000)));
    return list;
}

QString modeInJapanese(analysis::KeyMode mode)
{
    return mode == analysis::KeyMode::major ? QStringLiteral("メジャー") : QStringLiteral("マイナー");
}

} // namespace

int runAnalyzeCommand(const QStringList& words)
{
    const Arguments arguments(words, {QStringLiteral("--meter")}, {QStringLiteral("--json")});
    // Exactly one positional word, the file; none or two is a usage error.
    arguments.requirePositional(1, kAnalyzeUsage);
    // The meter defaults to 4/4; text that meterFromText rejects is an error, not a fallback.
    const QString meterText = arguments.value(QStringLiteral("--meter")).value_or(QStringLiteral("4/4"));
    const std::optional<analysis::Meter> meter = analysis::meterFromText(meterText);
    if (!meter)
        throw Error(QStringLiteral("--meter は 4/4、3/4、6/8 のどれかにしてください。"));
    const QString path = arguments.positional(0);
    const analysis::SongAnalysis song = analysis::analyzeSong(path, *meter);

    if (arguments.flag(QStringLiteral("--json"))) {
        json::Ordered object = json::Ordered::object();
        // The tempo goes to hundredths of a BPM and the tuning, below, to tenths of a cent.
        object["bpm"] = json::number(rounded(song.grid.bpm, 100));
        object["beats"] = secondsList(song.grid.beats);
        object["downbeats"] = secondsList(song.grid.downbeats);
        object["key"] = {{"tonic", json::utf8(analysis::tonicName(song.key))}, {"mode", json::utf8(analysis::modeName(song.key.mode))}};
        object["tuningCents"] = json::number(rounded(song.tuningCents, 10));
        printBytes(json::encode(object));
        return 0;
    }
    printLine(QStringLiteral("ファイル: %1").arg(escapeControls(path)));
    printLine(QStringLiteral("テンポ: %1 BPM").arg(song.grid.bpm, 0, 'f', 1));
    // With no downbeats the first bar's time prints as a dash.
    printLine(QStringLiteral("拍: %1 拍、%2 拍子で %3 小節（最初の小節 %4 秒）")
                  .arg(song.grid.beats.size())
                  .arg(meterText)
                  .arg(song.grid.downbeats.size())
                  .arg(song.grid.downbeats.empty() ? QStringLiteral("-") : QString::number(song.grid.downbeats.front(), 'f', 2)));
    printLine(QStringLiteral("調: %1 %2").arg(analysis::tonicName(song.key), modeInJapanese(song.key.mode)));
    // %+.1f always shows the sign. The reference pitch is 440·2^(cents/1200), so +10 cents shows
    // as 442.5 Hz.
    printLine(QStringLiteral("チューニング: A440 から %1 セント（A = %2 Hz）")
                  .arg(QString::asprintf("%+.1f", song.tuningCents))
                  .arg(440.0 * std::pow(2.0, song.tuningCents / 1200), 0, 'f', 1));
    return 0;
}

} // namespace karvel::cli
