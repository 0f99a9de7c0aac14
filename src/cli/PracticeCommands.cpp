/*
 * Implements the loop, marker, track-settings, drill and practice-log commands over the Library
 * and PracticeMemory. Each entry point reads its subcommand from the first word and parses the
 * rest with Arguments. It checks that each named track or loop exists, then either prints records
 * or changes them. Output is tab rows through printRow or one line of JSON. The set commands read
 * the current record or its defaults, change one key through changeSetting or changeDrillOption,
 * and write the whole record back. Values are printed in the same words the set commands accept,
 * so "get" output can be fed back to "set".
 */
#include "cli/PracticeCommands.h"

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "cli/PlayerSettings.h"
#include "library/Library.h"
#include "practice/PracticeMemory.h"
#include "shared/Uuid.h"

namespace karvel::cli {

namespace {

const QString kLoopUsage = QStringLiteral("loop (list | add | edit | delete) ...");
const QString kMarkerUsage = QStringLiteral("marker (list | add | delete) ...");
const QString kSettingsUsage = QStringLiteral("track-settings (get TRACK_ID [--json] | set TRACK_ID KEY VALUE)");
const QString kDrillUsage = QStringLiteral("drill (get LOOP_ID|TRACK_ID [--json] | set LOOP_ID|TRACK_ID KEY VALUE)");
// Passed to practiceDays together with today's date as the number of days the log covers.
constexpr int kLogDays = 30;

Track requireTrack(const Library& library, const QString& text)
{
    // The track is looked up by its parsed id, and a missing one becomes an Error naming the id. A
    // copy of the Track is returned.
    const QUuid id = requireUuid(text);
    const std::optional<Track> track = library.track(id);
    if (!track)
        throw Error(QStringLiteral("ID %1 の曲はライブラリにありません。").arg(uuidText(id)));
    return *track;
}

// The length of the song a record belongs to; 0 (unchecked) once the song was deleted.
double songDuration(const Library& library, const QUuid& trackID)
{
    // A zero length is what tells changeSetting and the loop checks to skip the comparison against
    // the song's end.
    const std::optional<Track> track = library.track(trackID);
    return track ? track->duration : 0;
}

QString seconds(double value)
{
    // Uses up to 10 significant digits without trailing zeros: 12.5 gives "12.5" and 1.0/3 gives
    // "0.3333333333". It is used for percents, gains and BPM as well as times.
    return QString::number(value, 'g', 10);
}

template <typename Record>
void printJsonArray(const QList<Record>& records, json::Ordered (*encode)(const Record&))
{
    // All records go into one array printed on a single line, so an empty list prints "[]".
    json::Ordered array = json::Ordered::array();
    for (const Record& record : records)
        array.push_back(encode(record));
    printBytes(json::encode(array));
}

double numberValue(const QString& key, const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("%1 の値「%2」は数値ではありません。").arg(key, text));
    return value;
}

bool switchValue(const QString& key, const QString& text)
{
    // Only the exact lowercase words are accepted; "True", "1" or "yes" throw.
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    throw Error(QStringLiteral("%1 には true か false を指定してください（「%2」ではなく）。").arg(key, text));
}

const QStringList& settingKeys()
{
    // These keys are the ones changeSetting accepts, in the order the error lists them. eqGains
    // and lastLoopID are printed by printSettings but cannot be set.
    static const QStringList keys{QStringLiteral("rate"),      QStringLiteral("pitchSemitones"), QStringLiteral("eqPreset"),
                                  QStringLiteral("vocalCancel"), QStringLiteral("channel"),      QStringLiteral("normalize"),
                                  QStringLiteral("reverb"),    QStringLiteral("reverbMix"),      QStringLiteral("echo"),
                                  QStringLiteral("echoMix"),   QStringLiteral("position")};
    return keys;
}

// Changes one setting as the player would; the whole is checked when it is saved.
void changeSetting(TrackSettings& settings, const QString& key, const QString& value, double duration)
{
    // Each branch changes only its own field and leaves the rest of the settings as loaded.
    if (key == QLatin1String("rate")) {
        settings.rate = numberValue(key, value);
    } else if (key == QLatin1String("pitchSemitones")) {
        settings.pitchSemitones = numberValue(key, value);
    } else if (key == QLatin1String("eqPreset")) {
        const playback::EQPreset preset = presetNamed(value);
        settings.eqPreset = preset.name;
        // Copies as many gains as both hold: a preset with fewer bands than the settings leaves
        // the remaining stored gains as they were.
        std::copy_n(preset.gains.begin(), std::min(preset.gains.size(), settings.eqGains.size()), settings.eqGains.begin());
    } else if (key == QLatin1String("vocalCancel")) {
        settings.vocalCancel = switchValue(key, value);
    } else if (key == QLatin1String("channel")) {
        // The channel is stored unchecked; when applied, an unknown key falls back to the first
        // channel mode through optionAt.
        settings.channel = value;
    } else if (key == QLatin1String("normalize")) {
        settings.normalize = switchValue(key, value);
    } else if (key == QLatin1String("reverb")) {
        // The player's name is checked and then stored as its key, so the reverb is saved by key,
        // not by name.
        settings.reverb = reverbKeyOf(reverbNamed(value));
    } else if (key == QLatin1String("reverbMix")) {
        settings.reverbMix = numberValue(key, value);
    } else if (key == QLatin1String("echo")) {
        settings.echo = switchValue(key, value);
    } else if (key == QLatin1String("echoMix")) {
        settings.echoMix = numberValue(key, value);
    } else if (key == QLatin1String("position")) {
        settings.position = numberValue(key, value);
        // With a song length of 200, position 250 throws while 150 is kept. A length of 0 skips
        // the check entirely.
        if (duration > 0 && settings.position > duration)
            throw Error(QStringLiteral("position は曲の長さ（%1 秒）以内にしてください。").arg(duration));
    } else {
        throw Error(QStringLiteral("設定「%1」はありません（%2）。").arg(key, settingKeys().join(QStringLiteral("、"))));
    }
}

int wholeValue(const QString& key, const QString& text)
{
    bool ok = false;
    // toInt refuses fractions, so "2.5" for repeats is an Error rather than being cut to 2.
    const int value = text.toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("%1 の値「%2」は整数ではありません。").arg(key, text));
    return value;
}

const QStringList& drillKeys()
{
    // These keys are the ones changeDrillOption accepts and printDrillOptions prints, in the same
    // order.
    static const QStringList keys{
        QStringLiteral("repeats"),           QStringLiteral("after"),           QStringLiteral("gapSeconds"),
        QStringLiteral("echoGap"),           QStringLiteral("countInClicks"),   QStringLiteral("countInFirstOnly"),
        QStringLiteral("countInBpm"),        QStringLiteral("trainerEnabled"),  QStringLiteral("trainerStartPercent"),
        QStringLiteral("trainerStepPercent"), QStringLiteral("trainerEveryPasses"), QStringLiteral("trainerTargetPercent")};
    return keys;
}

void changeDrillOption(DrillOptions& options, const QString& key, const QString& value)
{
    // "after" is stored as free text with no check here; the numeric fields are parsed without
    // range checks.
    if (key == QLatin1String("repeats"))
        options.repeats = wholeValue(key, value);
    else if (key == QLatin1String("after"))
        options.after = value;
    else if (key == QLatin1String("gapSeconds"))
        options.gapSeconds = numberValue(key, value);
    else if (key == QLatin1String("echoGap"))
        options.echoGap = switchValue(key, value);
    else if (key == QLatin1String("countInClicks"))
        options.countInClicks = wholeValue(key, value);
    else if (key == QLatin1String("countInFirstOnly"))
        options.countInFirstOnly = switchValue(key, value);
    else if (key == QLatin1String("countInBpm"))
        options.countInBpm = numberValue(key, value);
    else if (key == QLatin1String("trainerEnabled"))
        options.trainer.enabled = switchValue(key, value);
    else if (key == QLatin1String("trainerStartPercent"))
        options.trainer.startPercent = numberValue(key, value);
    else if (key == QLatin1String("trainerStepPercent"))
        options.trainer.stepPercent = numberValue(key, value);
    else if (key == QLatin1String("trainerEveryPasses"))
        options.trainer.everyPasses = wholeValue(key, value);
    else if (key == QLatin1String("trainerTargetPercent"))
        options.trainer.targetPercent = numberValue(key, value);
    else
        throw Error(QStringLiteral("設定「%1」はありません（%2）。").arg(key, drillKeys().join(QStringLiteral("、"))));
}

QString flagText(bool on)
{
    // Prints the same two words switchValue accepts.
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

void printDrillOptions(const DrillOptions& options)
{
    printRow({QStringLiteral("repeats"), QString::number(options.repeats)});
    printRow({QStringLiteral("after"), options.after});
    printRow({QStringLiteral("gapSeconds"), seconds(options.gapSeconds)});
    printRow({QStringLiteral("echoGap"), flagText(options.echoGap)});
    printRow({QStringLiteral("countInClicks"), QString::number(options.countInClicks)});
    printRow({QStringLiteral("countInFirstOnly"), flagText(options.countInFirstOnly)});
    printRow({QStringLiteral("countInBpm"), seconds(options.countInBpm)});
    printRow({QStringLiteral("trainerEnabled"), flagText(options.trainer.enabled)});
    printRow({QStringLiteral("trainerStartPercent"), seconds(options.trainer.startPercent)});
    printRow({QStringLiteral("trainerStepPercent"), seconds(options.trainer.stepPercent)});
    printRow({QStringLiteral("trainerEveryPasses"), QString::number(options.trainer.everyPasses)});
    printRow({QStringLiteral("trainerTargetPercent"), seconds(options.trainer.targetPercent)});
}

// The drill options a LOOP_ID or TRACK_ID names: a saved loop's, or the song's current A–B.
DrillOptions namedDrillOptions(const PracticeMemory& memory, const QString& text)
{
    // A loop id is tried before a track id. A loop's options are keyed by its song and its own id,
    // while a song's unsaved A–B range uses the song id with no loop.
    const QUuid id = requireUuid(text);
    if (const std::optional<SavedLoop> loop = memory.loop(id))
        return memory.drillOptions(loop->trackID, loop->id);
    // A fresh Library is opened only when the id is not a saved loop.
    if (Library().track(id))
        return memory.drillOptions(id, std::nullopt);
    throw Error(QStringLiteral("ID %1 のループも曲もありません。").arg(uuidText(id)));
}

QString durationText(double totalSeconds)
{
    // The total is rounded to whole seconds first, and hours do not wrap: 90061.4 s gives
    // "25:01:01".
    const qint64 whole = qRound64(totalSeconds);
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString loopNameOf(const PracticeMemory& memory, const std::optional<QUuid>& loopID)
{
    // A missing loop id means practice on the unsaved A–B range, shown as "A–B". A loop id that is
    // no longer stored gets a placeholder name.
    if (!loopID)
        return QStringLiteral("A–B");
    const std::optional<SavedLoop> loop = memory.loop(*loopID);
    return loop ? loop->name : QStringLiteral("（削除したループ）");
}

void printPracticeLog(const PracticeMemory& memory, const QList<PracticeMemory::PracticeTotal>& days, bool asJson)
{
    // In the text form each day is one row of date and total time, followed by one row per loop.
    // Each loop row has an empty first field, so the loop rows stand indented under their day.
    if (!asJson) {
        for (const PracticeMemory::PracticeTotal& day : days) {
            printRow({day.date.toString(Qt::ISODate), durationText(day.seconds)});
            for (const LoopPractice& loop : day.loops) {
                printRow({QString(), loopNameOf(memory, loop.loopID), QStringLiteral("%1回").arg(loop.passes),
                          QStringLiteral("最高 %1%").arg(seconds(loop.bestSpeedPercent))});
            }
        }
        return;
    }
    json::Ordered array = json::Ordered::array();
    for (const PracticeMemory::PracticeTotal& day : days) {
        json::Ordered loops = json::Ordered::array();
        for (const LoopPractice& loop : day.loops) {
            json::Ordered object = json::Ordered::object();
            // The A–B range has no loop id and is written as JSON null, while its name is still
            // given.
            object["loopID"] = loop.loopID ? json::Ordered(json::utf8(uuidText(*loop.loopID))) : json::Ordered(nullptr);
            object["name"] = json::utf8(loopNameOf(memory, loop.loopID));
            object["passes"] = loop.passes;
            object["bestSpeedPercent"] = json::number(loop.bestSpeedPercent);
            loops.push_back(std::move(object));
        }
        json::Ordered object = json::Ordered::object();
        object["date"] = json::utf8(day.date.toString(Qt::ISODate));
        object["secondsPractised"] = json::number(day.seconds);
        object["loops"] = std::move(loops);
        array.push_back(std::move(object));
    }
    printBytes(json::encode(array));
}

void printSettings(const TrackSettings& settings)
{
    QStringList gains;
    // Gains are joined with commas inside a single field, so they stay one column of the row.
    for (const double gain : settings.eqGains)
        gains.append(seconds(gain));
    printRow({QStringLiteral("rate"), seconds(settings.rate)});
    printRow({QStringLiteral("pitchSemitones"), seconds(settings.pitchSemitones)});
    printRow({QStringLiteral("eqPreset"), settings.eqPreset});
    printRow({QStringLiteral("eqGains"), gains.join(QLatin1Char(','))});
    printRow({QStringLiteral("vocalCancel"), flagText(settings.vocalCancel)});
    printRow({QStringLiteral("channel"), settings.channel});
    printRow({QStringLiteral("normalize"), flagText(settings.normalize)});
    // The stored key is shown as the player's name, which is the form set reverb accepts.
    printRow({QStringLiteral("reverb"), reverbNameOf(settings.reverb)});
    printRow({QStringLiteral("reverbMix"), seconds(settings.reverbMix)});
    printRow({QStringLiteral("echo"), flagText(settings.echo)});
    printRow({QStringLiteral("echoMix"), seconds(settings.echoMix)});
    printRow({QStringLiteral("position"), seconds(settings.position)});
    // An empty field stands for no last loop.
    printRow({QStringLiteral("lastLoopID"), settings.lastLoopID ? uuidText(*settings.lastLoopID) : QString()});
}

} // namespace

int runLoopCommand(const QStringList& words)
{
    const QString sub = words.value(0);
    const Arguments arguments(words.mid(1), {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--name")},
                              {QStringLiteral("--json")});
    // The Library and PracticeMemory are opened before the subcommand is known, so even a usage
    // error opens them.
    const Library library;
    PracticeMemory memory;

    if (sub == QLatin1String("list")) {
        arguments.requirePositional(1, QStringLiteral("loop list TRACK_ID [--json]"));
        const QList<SavedLoop> loops = memory.loops(requireTrack(library, arguments.positional(0)).id);
        if (arguments.flag(QStringLiteral("--json"))) {
            printJsonArray(loops, encodeLoop);
            return 0;
        }
        for (const SavedLoop& loop : loops)
            printRow({uuidText(loop.id), loop.name, seconds(loop.start), seconds(loop.end)});
        return 0;
    }
    if (sub == QLatin1String("add")) {
        const QString usage = QStringLiteral("loop add TRACK_ID --from A --to B [--name N]");
        arguments.requirePositional(1, usage);
        // Both bounds are required. Their presence is checked with value() before the number()
        // results are read.
        if (!arguments.value(QStringLiteral("--from")) || !arguments.value(QStringLiteral("--to")))
            throw usageError(usage);
        const Track track = requireTrack(library, arguments.positional(0));
        // The song's length is passed along with the bounds, and a missing --name becomes an empty
        // string.
        const SavedLoop loop = memory.addLoop(track.id, *arguments.number(QStringLiteral("--from")),
                                              *arguments.number(QStringLiteral("--to")), track.duration,
                                              arguments.value(QStringLiteral("--name")).value_or(QString()));
        printLine(uuidText(loop.id));
        return 0;
    }
    if (sub == QLatin1String("edit")) {
        const QString usage = QStringLiteral("loop edit LOOP_ID [--from A] [--to B] [--name N]");
        arguments.requirePositional(1, usage);
        const auto from = arguments.number(QStringLiteral("--from"));
        const auto to = arguments.number(QStringLiteral("--to"));
        const auto name = arguments.value(QStringLiteral("--name"));
        // An edit needs at least one of --from, --to or --name.
        if (!from && !to && !name)
            throw usageError(usage);
        const SavedLoop loop = memory.existingLoop(requireUuid(arguments.positional(0)));
        // A missing bound keeps the stored one: for a loop from 10 to 20, "--to 25" edits it to
        // 10–25. If the song is gone, the length passed is 0.
        if (from || to)
            memory.editLoop(loop.id, from.value_or(loop.start), to.value_or(loop.end), songDuration(library, loop.trackID));
        // The rename is a separate call after the bounds, so if editLoop throws, the name is left
        // unchanged.
        if (name)
            memory.renameLoop(loop.id, *name);
        return 0;
    }
    if (sub == QLatin1String("delete")) {
        arguments.requirePositional(1, QStringLiteral("loop delete LOOP_ID"));
        // Deletion goes by the id alone, without looking up a track in the Library.
        memory.deleteLoop(requireUuid(arguments.positional(0)));
        return 0;
    }
    throw usageError(kLoopUsage);
}

int runMarkerCommand(const QStringList& words)
{
    const QString sub = words.value(0);
    const Arguments arguments(words.mid(1), {QStringLiteral("--at"), QStringLiteral("--name")}, {QStringLiteral("--json")});
    const Library library;
    PracticeMemory memory;

    if (sub == QLatin1String("list")) {
        arguments.requirePositional(1, QStringLiteral("marker list TRACK_ID [--json]"));
        const QList<Marker> markers = memory.markers(requireTrack(library, arguments.positional(0)).id);
        if (arguments.flag(QStringLiteral("--json"))) {
            printJsonArray(markers, encodeMarker);
            return 0;
        }
        for (const Marker& marker : markers)
            printRow({uuidText(marker.id), seconds(marker.time), marker.name});
        return 0;
    }
    if (sub == QLatin1String("add")) {
        const QString usage = QStringLiteral("marker add TRACK_ID --at T [--name N]");
        arguments.requirePositional(1, usage);
        if (!arguments.value(QStringLiteral("--at")))
            throw usageError(usage);
        const Track track = requireTrack(library, arguments.positional(0));
        // The marker time is passed with the song's length, and a missing --name becomes an empty
        // string.
        const Marker marker = memory.addMarker(track.id, *arguments.number(QStringLiteral("--at")), track.duration,
                                               arguments.value(QStringLiteral("--name")).value_or(QString()));
        printLine(uuidText(marker.id));
        return 0;
    }
    if (sub == QLatin1String("delete")) {
        arguments.requirePositional(1, QStringLiteral("marker delete MARKER_ID"));
        // As with loops, a marker is deleted by its id with no Library lookup.
        memory.deleteMarker(requireUuid(arguments.positional(0)));
        return 0;
    }
    throw usageError(kMarkerUsage);
}

int runTrackSettingsCommand(const QStringList& words)
{
    const QString sub = words.value(0);
    const Arguments arguments(words.mid(1), {}, {QStringLiteral("--json")});
    if (sub == QLatin1String("get")) {
        arguments.requirePositional(1, QStringLiteral("track-settings get TRACK_ID [--json]"));
        // A track with nothing stored prints its defaults rather than an error.
        const TrackSettings settings = rememberedSettings(arguments.positional(0));
        if (arguments.flag(QStringLiteral("--json")))
            printBytes(json::encode(encodeTrackSettings(settings)));
        else
            printSettings(settings);
        return 0;
    }
    if (sub == QLatin1String("set")) {
        arguments.requirePositional(3, QStringLiteral("track-settings set TRACK_ID KEY VALUE"));
        const Track track = requireTrack(Library(), arguments.positional(0));
        PracticeMemory memory;
        // Stored settings or their defaults are loaded, one key is changed, and the whole record
        // is saved. A bad key or value throws before setTrackSettings, so nothing is written.
        TrackSettings settings = memory.trackSettingsOrDefaults(track.id);
        changeSetting(settings, arguments.positional(1), arguments.positional(2), track.duration);
        memory.setTrackSettings(settings);
        return 0;
    }
    throw usageError(kSettingsUsage);
}

int runDrillCommand(const QStringList& words)
{
    const QString sub = words.value(0);
    const Arguments arguments(words.mid(1), {}, {QStringLiteral("--json")});
    if (sub == QLatin1String("get")) {
        arguments.requirePositional(1, QStringLiteral("drill get LOOP_ID|TRACK_ID [--json]"));
        // "get" reads through a temporary PracticeMemory, since nothing is written.
        const DrillOptions options = namedDrillOptions(PracticeMemory(), arguments.positional(0));
        if (arguments.flag(QStringLiteral("--json")))
            printBytes(json::encode(encodeDrillOptions(options)));
        else
            printDrillOptions(options);
        return 0;
    }
    if (sub == QLatin1String("set")) {
        arguments.requirePositional(3, QStringLiteral("drill set LOOP_ID|TRACK_ID KEY VALUE"));
        PracticeMemory memory;
        // The same memory is used to read and to save, and the options are written back only after
        // changeDrillOption succeeds.
        DrillOptions options = namedDrillOptions(memory, arguments.positional(0));
        changeDrillOption(options, arguments.positional(1), arguments.positional(2));
        memory.setDrillOptions(options);
        return 0;
    }
    throw usageError(kDrillUsage);
}

int runPracticeLogCommand(const QStringList& words)
{
    const Arguments arguments(words, {}, {QStringLiteral("--json")});
    arguments.requirePositional(1, QStringLiteral("practice-log TRACK_ID [--json]"));
    const Track track = requireTrack(Library(), arguments.positional(0));
    const PracticeMemory memory;
    // Covers the kLogDays days ending today, as reckoned by PracticeMemory.
    printPracticeLog(memory, memory.practiceDays(track.id, QDate::currentDate(), kLogDays), arguments.flag(QStringLiteral("--json")));
    return 0;
}

TrackSettings rememberedSettings(const QString& trackID)
{
    // The track must exist in the Library; a song with nothing stored still yields its default
    // settings.
    const Track track = requireTrack(Library(), trackID);
    return PracticeMemory().trackSettingsOrDefaults(track.id);
}

} // namespace karvel::cli
