/*
 * Turns the render command's drill and lyric-line options into a dsp::Drill and a Passage,
 * checking each value's range and which options may appear together. drillFrom reads --repeat,
 * --gap or --echo-gap, --trainer and the count-in options. lyricLinePassage reads --lrc and --line
 * and takes its times from the parsed LRC file. A forbidden combination throws a usage error; a
 * bad value throws a karvel::Error naming the option.
 */
#include "cli/DrillOptions.h"

#include "library/LyricLine.h"
#include "library/LyricsFile.h"

#include <cmath>
#include <limits>

namespace karvel::cli {

namespace {

double finiteOption(const Arguments& arguments, const QString& option)
{
    // Dereferenced unchecked, so it is called only for options already seen present; text that is
    // not a number already throws inside Arguments::number.
    const double value = *arguments.number(option);
    if (!std::isfinite(value))
        throw Error(QStringLiteral("%1 の値は有限の数値にしてください。").arg(option));
    return value;
}

// A whole number from 1 that an int holds.
bool isCount(double value)
{
    // 2.0 passes; 0, 2.5 and 3e9 fail, the last for being above INT_MAX.
    return value >= 1 && value <= double(std::numeric_limits<int>::max()) && value == std::floor(value);
}

dsp::SpeedTrainer trainerFrom(const QString& text)
{
    // Four comma-separated fields, START,STEP,EVERY,TARGET, as in 70,5,2,100; spaces around each
    // field are trimmed.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        throw Error(QStringLiteral("--trainer には 開始,増分,回数,目標 の 4 つの値をカンマ区切りで指定してください（例: 70,5,2,100）。"));
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            throw Error(QStringLiteral("--trainer の値「%1」は数値ではありません。").arg(parts[i]));
    }
    // The checks below refuse the trainer before it is returned when the step is not above 0, when
    // EVERY is not a whole number from 1, or when the start exceeds the target.
    const dsp::SpeedTrainer trainer{values[0], values[1], int(values[2]), values[3]};
    if (trainer.stepPercent <= 0)
        throw Error(QStringLiteral("--trainer の増分は 0 より大きくしてください。"));
    if (!isCount(values[2]))
        throw Error(QStringLiteral("--trainer の回数（何回ごとに速くするか）は 1 以上の整数にしてください。"));
    // A start equal to the target is allowed; 110 with a target of 100 is not.
    if (trainer.startPercent > trainer.targetPercent)
        throw Error(QStringLiteral("--trainer の開始の速さは目標以下にしてください。"));
    return trainer;
}

dsp::CountIn countInFrom(const Arguments& arguments, const QString& usage,
                         const std::function<std::optional<double>()>& songTempo)
{
    const bool first = arguments.flag(QStringLiteral("--count-in-first"));
    // Without --count-in, --bpm and --count-in-first are usage errors, and a default CountIn is
    // returned.
    if (!arguments.value(QStringLiteral("--count-in"))) {
        if (first || arguments.value(QStringLiteral("--bpm")))
            throw usageError(usage);
        return {};
    }
    const double clicks = finiteOption(arguments, QStringLiteral("--count-in"));
    // Whole clicks from 0 up to kMostClicks, both ends included.
    if (clicks < 0 || clicks > dsp::CountIn::kMostClicks || clicks != std::floor(clicks))
        throw Error(QStringLiteral("--count-in は 0 から %1 までの整数にしてください。").arg(dsp::CountIn::kMostClicks));
    if (!arguments.value(QStringLiteral("--bpm")))
        return dsp::CountIn::atSongTempo(int(clicks), !first, clicks > 0 ? songTempo() : std::nullopt);
    const double bpm = finiteOption(arguments, QStringLiteral("--bpm"));
    if (bpm <= 0)
        throw Error(QStringLiteral("--bpm は 0 より大きい数値にしてください。"));
    return dsp::CountIn::atSetTempo(int(clicks), !first, bpm);
}

} // namespace

std::optional<dsp::Drill> drillFrom(const Arguments& arguments, const QString& usage,
                                    const std::function<std::optional<double>()>& songTempo)
{
    // Without --repeat no other drill option or flag may appear; --lrc and --line are exempt
    // because they choose the passage, not the drill.
    if (!arguments.value(QStringLiteral("--repeat"))) {
        for (const QString& option : kDrillValueOptions) {
            if (option != QLatin1String("--lrc") && option != QLatin1String("--line") && arguments.value(option))
                throw usageError(usage);
        }
        for (const QString& flag : kDrillFlags) {
            if (arguments.flag(flag))
                throw usageError(usage);
        }
        return std::nullopt;
    }
    dsp::Drill drill;
    const double passes = finiteOption(arguments, QStringLiteral("--repeat"));
    if (!isCount(passes))
        throw Error(QStringLiteral("--repeat は 1 以上の整数にしてください。"));
    drill.passes = int(passes);
    drill.echoGap = arguments.flag(QStringLiteral("--echo-gap"));
    if (arguments.value(QStringLiteral("--gap"))) {
        // --gap and --echo-gap exclude each other.
        if (drill.echoGap)
            throw usageError(usage);
        drill.gapSeconds = finiteOption(arguments, QStringLiteral("--gap"));
        // The gap must lie within 0 to kLongestGapSeconds, both included.
        if (drill.gapSeconds < 0 || drill.gapSeconds > dsp::Drill::kLongestGapSeconds)
            throw Error(QStringLiteral("--gap は 0 から %1 の間で指定してください。").arg(dsp::Drill::kLongestGapSeconds));
    }
    if (const auto trainer = arguments.value(QStringLiteral("--trainer")))
        drill.trainer = trainerFrom(*trainer);
    drill.countIn = countInFrom(arguments, usage, songTempo);
    return drill;
}

std::optional<Passage> lyricLinePassage(const Arguments& arguments, const QString& usage, double duration)
{
    const auto path = arguments.value(QStringLiteral("--lrc"));
    // With neither option there is no passage, and the caller falls back to --from and --to.
    if (!path && !arguments.value(QStringLiteral("--line")))
        return std::nullopt;
    // The two must come together, and neither may be combined with --from or --to.
    if (!path || !arguments.value(QStringLiteral("--line")) || arguments.value(QStringLiteral("--from"))
        || arguments.value(QStringLiteral("--to")))
        throw usageError(usage);
    const double number = finiteOption(arguments, QStringLiteral("--line"));
    if (!isCount(number))
        throw Error(QStringLiteral("--line は 1 以上の整数にしてください。"));
    const QList<LyricLine> lines = parseLRC(readLyricsFile(*path));
    if (number > double(lines.size()))
        throw Error(QStringLiteral("歌詞ファイル「%1」に %2 行目はありません（時刻のある行は %3 行です）。")
                        .arg(*path)
                        .arg(qint64(number))
                        .arg(lines.size()));
    const auto index = qsizetype(number) - 1;
    const double from = lines[index].time;
    const double to = index + 1 < lines.size() ? lines[index + 1].time : duration;
    // A line starting at or past the end, or followed by a line at the same or an earlier time,
    // has no length.
    if (from >= duration || to <= from)
        throw Error(QStringLiteral("歌詞ファイル「%1」の %2 行目には、次の行（または曲の終わり）までの長さがありません。")
                        .arg(*path)
                        .arg(qint64(number)));
    // The end is clipped to the duration when the next line's time lies past it.
    return Passage{from, std::min(to, duration)};
}

} // namespace karvel::cli
