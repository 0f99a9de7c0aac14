/*
 * Converts each practice record (saved loops, markers, per-song settings, detached songs, drill
 * options, routines and practice days) to and from a CloudRecord, and registers one store-backed
 * kind per type with the engine. Each writer stores every field under a fixed key, and its reader
 * reads the same keys back. A reader returns nullopt for the whole record when the type differs, a
 * field is missing or mistyped, an id text is not a UUID, or the value fails the store's own
 * validity check. Booleans travel as the numbers 0 and 1, and list data travels as parallel text
 * lists. Types that allow one record per song, loop or day must carry exactly the id derived from
 * those fields.
 */
#include "sync/PracticeKinds.h"

#include "practice/PracticeMemory.h"
#include "shared/Error.h"
#include "shared/Uuid.h"
#include "sync/CloudSyncEngine.h"
#include "sync/RecordMapping.h"
#include "sync/SyncedKind.h"

#include <cmath>

namespace karvel {

namespace {

// Field names used by several record types: the song a record belongs to, and its last-change
// time.
const QString trackIDKey = QStringLiteral("trackID");
const QString modifiedAtKey = QStringLiteral("modifiedAt");

// Booleans travel as numbers, the field types every backend knows.
double flag(bool value)
{
    return value ? 1 : 0;
}

// Only exactly 0 or 1 counts as a flag. For example, 0.5, 2 or a missing field gives nullopt
// instead of being rounded to a bool.
std::optional<bool> flagOf(const CloudRecord& record, const QString& key)
{
    const auto value = fieldOf<double>(record, key);
    if (!value || (*value != 0 && *value != 1))
        return std::nullopt;
    return *value == 1;
}

// Gives nullopt when the field is absent, is not text, or does not parse as a UUID.
std::optional<QUuid> uuidOf(const CloudRecord& record, const QString& key)
{
    const auto text = fieldOf<QString>(record, key);
    return text ? parseUuid(*text) : std::nullopt;
}

// Refuses NaN, infinities and negative times. No upper bound is checked here.
bool isTimeInSong(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0;
}

// The plain function pointers let the compiler deduce Record. For example, passing loopToRecord
// and recordToLoop yields a CloudMapping<SavedLoop>.
template <typename Record>
CloudMapping<Record> mappingOf(const QString& type, CloudRecord (*toCloud)(const Record&),
                               std::optional<Record> (*fromCloud)(const CloudRecord&), QString (*title)(const Record&))
{
    return {type, toCloud, fromCloud, title};
}

QString loopTitle(const SavedLoop& loop)
{
    return loop.name;
}

QString markerTitle(const Marker& marker)
{
    return marker.name;
}

// Records with no name of their own are titled by their song's id text.
QString settingsTitle(const TrackSettings& settings)
{
    return uuidText(settings.trackID);
}

QString detachedTitle(const DetachedSong& song)
{
    return uuidText(song.trackID);
}

// Drill options are titled by their loop's id when they belong to a loop, and otherwise by the
// song's id.
QString drillTitle(const DrillOptions& options)
{
    return uuidText(options.loopID.value_or(options.trackID));
}

QString routineTitle(const Routine& routine)
{
    return routine.name;
}

// A practice day is titled by its date in ISO text (year-month-day).
QString practiceDayTitle(const PracticeDay& day)
{
    return day.date.toString(Qt::ISODate);
}

// Accepts only finite whole numbers no larger than 1e9 in size, which keeps the int cast in range.
// For example, 3.0 gives 3, while 2.5, NaN or 5e9 each give nullopt.
std::optional<int> wholeNumberOf(const CloudRecord& record, const QString& key)
{
    const auto value = fieldOf<double>(record, key);
    if (!value || !std::isfinite(*value) || *value != std::floor(*value) || std::abs(*value) > 1e9)
        return std::nullopt;
    return int(*value);
}

// The routines' steps and the log's loops: rows of an id, a count and a percent, travelling as
// one text list per column, as the equaliser's gains do.
struct Row {
    QString id;
    int count = 0;
    double percent = 0;
};

// The three field names under which one list of rows is stored.
struct RowColumns {
    QString ids;
    QString counts;
    QString percents;
};

// Row i sits at index i of all three lists. Percents use 17 significant digits so the double reads
// back unchanged. For example, rows {A,4,75.5} and {B,2,100} become ids [A,B], counts [4,2] and
// percents [75.5,100].
void insertRows(CloudRecord& record, const RowColumns& columns, const QList<Row>& rows)
{
    QStringList ids;
    QStringList counts;
    QStringList percents;
    for (const Row& row : rows) {
        ids.append(row.id);
        counts.append(QString::number(row.count));
        percents.append(QString::number(row.percent, 'g', 17));
    }
    record.fields.insert(columns.ids, ids);
    record.fields.insert(columns.counts, counts);
    record.fields.insert(columns.percents, percents);
}

// Missing lists, lists of unequal length, or any count or percent text that does not parse refuses
// the whole set of rows, not just one row. Ids come back as raw text, and callers parse them.
std::optional<QList<Row>> rowsOf(const CloudRecord& record, const RowColumns& columns)
{
    const auto ids = fieldOf<QStringList>(record, columns.ids);
    const auto counts = fieldOf<QStringList>(record, columns.counts);
    const auto percents = fieldOf<QStringList>(record, columns.percents);
    // For example, three ids with two counts give nullopt.
    if (!ids || !counts || !percents || counts->size() != ids->size() || percents->size() != ids->size())
        return std::nullopt;
    QList<Row> rows;
    for (qsizetype i = 0; i < ids->size(); ++i) {
        bool countOK = false;
        bool percentOK = false;
        // toInt accepts only integer text, so a count written as "4.0" is refused.
        const int count = counts->at(i).toInt(&countOK);
        const double percent = percents->at(i).toDouble(&percentOK);
        if (!countOK || !percentOK)
            return std::nullopt;
        rows.append({ids->at(i), count, percent});
    }
    return rows;
}

// Column names for routine steps and for the loops in a practice day.
const RowColumns stepColumns{QStringLiteral("stepLoopIDs"), QStringLiteral("stepRepeats"), QStringLiteral("stepSpeedPercents")};
const RowColumns loopColumns{QStringLiteral("loopIDs"), QStringLiteral("passes"), QStringLiteral("bestSpeedPercents")};

// nullopt for what `check` refuses.
template <typename Record>
std::optional<Record> checked(Record record, void (*check)(const Record&))
{
    // The store's validity check reports a refusal by throwing Error, and that becomes nullopt, so
    // a reader never throws for a value it refuses. Any other exception still passes through.
    try {
        check(record);
    } catch (const Error&) {
        return std::nullopt;
    }
    return record;
}

} // namespace

// The record's name is the loop's id text. recordToLoop requires every field written here.
CloudRecord loopToRecord(const SavedLoop& loop)
{
    CloudRecord record{loopRecordType, uuidText(loop.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(loop.trackID));
    record.fields.insert(QStringLiteral("name"), loop.name);
    record.fields.insert(QStringLiteral("start"), loop.start);
    record.fields.insert(QStringLiteral("end"), loop.end);
    record.fields.insert(QStringLiteral("createdAt"), loop.createdAt);
    record.fields.insert(modifiedAtKey, loop.modifiedAt);
    return record;
}

// For example, start 12 with end 12, or start 20 with end 10, is refused, because start must lie
// strictly before end.
std::optional<SavedLoop> recordToLoop(const CloudRecord& record)
{
    if (record.type != loopRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    const auto name = fieldOf<QString>(record, QStringLiteral("name"));
    const auto start = fieldOf<double>(record, QStringLiteral("start"));
    const auto end = fieldOf<double>(record, QStringLiteral("end"));
    const auto createdAt = fieldOf<Timestamp>(record, QStringLiteral("createdAt"));
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    // Reading every field before this one test keeps the reader to a single refusal point for
    // absent or mistyped fields.
    if (!id || !trackID || !name || !start || !end || !createdAt || !modifiedAt)
        return std::nullopt;
    if (!isTimeInSong(*start) || !isTimeInSong(*end) || *start >= *end)
        return std::nullopt;
    return SavedLoop{*id, *trackID, *name, *start, *end, *createdAt, *modifiedAt};
}

CloudRecord markerToRecord(const Marker& marker)
{
    CloudRecord record{markerRecordType, uuidText(marker.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(marker.trackID));
    record.fields.insert(QStringLiteral("time"), marker.time);
    record.fields.insert(QStringLiteral("name"), marker.name);
    record.fields.insert(modifiedAtKey, marker.modifiedAt);
    return record;
}

// Beyond the presence and type of each field, a marker's time must be finite and not negative.
std::optional<Marker> recordToMarker(const CloudRecord& record)
{
    if (record.type != markerRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    const auto time = fieldOf<double>(record, QStringLiteral("time"));
    const auto name = fieldOf<QString>(record, QStringLiteral("name"));
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    if (!id || !trackID || !time || !name || !modifiedAt || !isTimeInSong(*time))
        return std::nullopt;
    return Marker{*id, *trackID, *time, *name, *modifiedAt};
}

// Each equaliser gain becomes one text, at 17 significant digits. lastLoopID is an empty text when
// no loop was last used, so the field is always present for the reader.
CloudRecord trackSettingsToRecord(const TrackSettings& settings)
{
    QStringList gains;
    for (const double gain : settings.eqGains)
        gains.append(QString::number(gain, 'g', 17));
    CloudRecord record{trackSettingsRecordType, uuidText(settings.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(settings.trackID));
    record.fields.insert(QStringLiteral("rate"), settings.rate);
    record.fields.insert(QStringLiteral("pitchSemitones"), settings.pitchSemitones);
    record.fields.insert(QStringLiteral("eqPreset"), settings.eqPreset);
    record.fields.insert(QStringLiteral("eqGains"), gains);
    record.fields.insert(QStringLiteral("vocalCancel"), flag(settings.vocalCancel));
    record.fields.insert(QStringLiteral("channel"), settings.channel);
    record.fields.insert(QStringLiteral("normalize"), flag(settings.normalize));
    record.fields.insert(QStringLiteral("reverb"), settings.reverb);
    record.fields.insert(QStringLiteral("reverbMix"), settings.reverbMix);
    record.fields.insert(QStringLiteral("echo"), flag(settings.echo));
    record.fields.insert(QStringLiteral("echoMix"), settings.echoMix);
    record.fields.insert(QStringLiteral("position"), settings.position);
    record.fields.insert(QStringLiteral("lastLoopID"), settings.lastLoopID ? uuidText(*settings.lastLoopID) : QString());
    record.fields.insert(modifiedAtKey, settings.modifiedAt);
    return record;
}

// The id must equal settingsIDFor(trackID) before any other field is read. A record under any
// other name is refused, even if its fields are sound.
std::optional<TrackSettings> recordToTrackSettings(const CloudRecord& record)
{
    if (record.type != trackSettingsRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    // One record per song: another id for the song would be a second copy of its settings.
    if (!id || !trackID || *id != settingsIDFor(*trackID))
        return std::nullopt;
    const auto rate = fieldOf<double>(record, QStringLiteral("rate"));
    const auto pitch = fieldOf<double>(record, QStringLiteral("pitchSemitones"));
    const auto eqPreset = fieldOf<QString>(record, QStringLiteral("eqPreset"));
    const auto gains = fieldOf<QStringList>(record, QStringLiteral("eqGains"));
    const auto vocalCancel = flagOf(record, QStringLiteral("vocalCancel"));
    const auto channel = fieldOf<QString>(record, QStringLiteral("channel"));
    const auto normalize = flagOf(record, QStringLiteral("normalize"));
    const auto reverb = fieldOf<QString>(record, QStringLiteral("reverb"));
    const auto reverbMix = fieldOf<double>(record, QStringLiteral("reverbMix"));
    const auto echo = flagOf(record, QStringLiteral("echo"));
    const auto echoMix = fieldOf<double>(record, QStringLiteral("echoMix"));
    const auto position = fieldOf<double>(record, QStringLiteral("position"));
    const auto lastLoop = fieldOf<QString>(record, QStringLiteral("lastLoopID"));
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    // The gain list must hold exactly kEqualizerBandCount texts, so the loop below reads one value
    // per band.
    if (!rate || !pitch || !eqPreset || !gains || gains->size() != kEqualizerBandCount || !vocalCancel || !channel
        || !normalize || !reverb || !reverbMix || !echo || !echoMix || !position || !lastLoop || !modifiedAt)
        return std::nullopt;
    // Gains and lastLoopID start empty here and are filled in from their texts below.
    TrackSettings settings{*id, *trackID, *rate, *pitch, *eqPreset, {}, *vocalCancel, *channel, *normalize, *reverb,
                           *reverbMix, *echo, *echoMix, *position, std::nullopt, *modifiedAt};
    for (qsizetype band = 0; band < gains->size(); ++band) {
        bool ok = false;
        settings.eqGains[size_t(band)] = gains->at(band).toDouble(&ok);
        // Any gain text that is not a number refuses the whole record.
        if (!ok)
            return std::nullopt;
    }
    // An empty text means no last loop. Any other text must parse as a UUID, or the record is
    // refused.
    if (!lastLoop->isEmpty()) {
        settings.lastLoopID = parseUuid(*lastLoop);
        if (!settings.lastLoopID)
            return std::nullopt;
    }
    // Last, the settings go through requireValidSettings, whose Error becomes nullopt like any
    // other unreadable field.
    try {
        requireValidSettings(settings);
    } catch (const Error&) {
        return std::nullopt;
    }
    return settings;
}

// The id written here is the one the reader checks against detachedSongIDFor(trackID).
CloudRecord detachedSongToRecord(const DetachedSong& song)
{
    CloudRecord record{detachedSongRecordType, uuidText(song.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(song.trackID));
    record.fields.insert(QStringLiteral("fingerprint"), song.fingerprint);
    record.fields.insert(QStringLiteral("detachedAt"), song.detachedAt);
    record.fields.insert(modifiedAtKey, song.modifiedAt);
    return record;
}

std::optional<DetachedSong> recordToDetachedSong(const CloudRecord& record)
{
    if (record.type != detachedSongRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    const auto fingerprint = fieldOf<QString>(record, QStringLiteral("fingerprint"));
    const auto detachedAt = fieldOf<Timestamp>(record, QStringLiteral("detachedAt"));
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    // The derived-id check keeps a song to a single detached record. The fingerprint and times are
    // taken as read.
    if (!id || !trackID || *id != detachedSongIDFor(*trackID) || !fingerprint || !detachedAt || !modifiedAt)
        return std::nullopt;
    return DetachedSong{*id, *trackID, *fingerprint, *detachedAt, *modifiedAt};
}

// Whole-number options are written as doubles, the numeric field type, and read back through
// wholeNumberOf. An empty loopID text marks options for the whole song.
CloudRecord drillOptionsToRecord(const DrillOptions& options)
{
    CloudRecord record{drillOptionsRecordType, uuidText(options.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(options.trackID));
    record.fields.insert(QStringLiteral("loopID"), options.loopID ? uuidText(*options.loopID) : QString());
    record.fields.insert(QStringLiteral("repeats"), double(options.repeats));
    record.fields.insert(QStringLiteral("after"), options.after);
    record.fields.insert(QStringLiteral("gapSeconds"), options.gapSeconds);
    record.fields.insert(QStringLiteral("echoGap"), flag(options.echoGap));
    record.fields.insert(QStringLiteral("countInClicks"), double(options.countInClicks));
    record.fields.insert(QStringLiteral("countInFirstOnly"), flag(options.countInFirstOnly));
    record.fields.insert(QStringLiteral("countInBpm"), options.countInBpm);
    record.fields.insert(QStringLiteral("trainerEnabled"), flag(options.trainer.enabled));
    record.fields.insert(QStringLiteral("trainerStartPercent"), options.trainer.startPercent);
    record.fields.insert(QStringLiteral("trainerStepPercent"), options.trainer.stepPercent);
    record.fields.insert(QStringLiteral("trainerEveryPasses"), double(options.trainer.everyPasses));
    record.fields.insert(QStringLiteral("trainerTargetPercent"), options.trainer.targetPercent);
    record.fields.insert(modifiedAtKey, options.modifiedAt);
    return record;
}

std::optional<DrillOptions> recordToDrillOptions(const CloudRecord& record)
{
    if (record.type != drillOptionsRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    const auto loopText = fieldOf<QString>(record, QStringLiteral("loopID"));
    // A missing loopID field is refused, which is different from an empty one.
    if (!id || !trackID || !loopText)
        return std::nullopt;
    std::optional<QUuid> loopID;
    // An empty text gives song-wide options. Otherwise the text must be a UUID, and the expected
    // id is then derived from the loop instead of the song.
    if (!loopText->isEmpty()) {
        loopID = parseUuid(*loopText);
        if (!loopID)
            return std::nullopt;
    }
    // One record per loop and per song: another id would be a second copy.
    if (*id != (loopID ? drillOptionsIDFor(*loopID) : songDrillOptionsIDFor(*trackID)))
        return std::nullopt;
    // Repeats, count-in clicks and trainer passes must be whole numbers. For example, a repeats
    // value of 2.5 refuses the record.
    const auto repeats = wholeNumberOf(record, QStringLiteral("repeats"));
    const auto after = fieldOf<QString>(record, QStringLiteral("after"));
    const auto gap = fieldOf<double>(record, QStringLiteral("gapSeconds"));
    const auto echoGap = flagOf(record, QStringLiteral("echoGap"));
    const auto clicks = wholeNumberOf(record, QStringLiteral("countInClicks"));
    const auto firstOnly = flagOf(record, QStringLiteral("countInFirstOnly"));
    const auto bpm = fieldOf<double>(record, QStringLiteral("countInBpm"));
    const auto trainerOn = flagOf(record, QStringLiteral("trainerEnabled"));
    const auto start = fieldOf<double>(record, QStringLiteral("trainerStartPercent"));
    const auto step = fieldOf<double>(record, QStringLiteral("trainerStepPercent"));
    const auto every = wholeNumberOf(record, QStringLiteral("trainerEveryPasses"));
    const auto target = fieldOf<double>(record, QStringLiteral("trainerTargetPercent"));
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    if (!repeats || !after || !gap || !echoGap || !clicks || !firstOnly || !bpm || !trainerOn || !start || !step || !every
        || !target || !modifiedAt)
        return std::nullopt;
    // The trainer values are gathered into their nested struct, and the assembled options must
    // pass requireValidDrillOptions.
    return checked(DrillOptions{*id, *trackID, loopID, *repeats, *after, *gap, *echoGap, *clicks, *firstOnly, *bpm,
                                {*trainerOn, *start, *step, *every, *target}, *modifiedAt},
                   requireValidDrillOptions);
}

// Each step becomes a row of loop id, repeats and speed percent, stored as three parallel lists
// under stepColumns.
CloudRecord routineToRecord(const Routine& routine)
{
    QList<Row> steps;
    for (const RoutineStep& step : routine.steps)
        steps.append({uuidText(step.loopID), step.repeats, step.speedPercent});
    CloudRecord record{routineRecordType, uuidText(routine.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(routine.trackID));
    record.fields.insert(QStringLiteral("name"), routine.name);
    insertRows(record, stepColumns, steps);
    record.fields.insert(modifiedAtKey, routine.modifiedAt);
    return record;
}

std::optional<Routine> recordToRoutine(const CloudRecord& record)
{
    if (record.type != routineRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    const auto name = fieldOf<QString>(record, QStringLiteral("name"));
    const auto steps = rowsOf(record, stepColumns);
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    if (!id || !trackID || !name || !steps || !modifiedAt)
        return std::nullopt;
    Routine routine{*id, *trackID, *name, {}, *modifiedAt};
    // Each step's id must parse as a UUID. A single bad one refuses the whole routine, not just
    // that step.
    for (const Row& step : *steps) {
        const auto loopID = parseUuid(step.id);
        if (!loopID)
            return std::nullopt;
        routine.steps.append({*loopID, step.count, step.percent});
    }
    // The rebuilt routine, with all its steps, must pass requireValidRoutine.
    return checked(routine, requireValidRoutine);
}

// A loop with no loopID is written as an empty id text. The date goes as ISO text, and the
// machine's id is kept so each machine has its own record per day.
CloudRecord practiceDayToRecord(const PracticeDay& day)
{
    QList<Row> loops;
    for (const LoopPractice& loop : day.loops)
        loops.append({loop.loopID ? uuidText(*loop.loopID) : QString(), loop.passes, loop.bestSpeedPercent});
    CloudRecord record{practiceDayRecordType, uuidText(day.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(day.trackID));
    record.fields.insert(QStringLiteral("date"), day.date.toString(Qt::ISODate));
    record.fields.insert(QStringLiteral("deviceID"), uuidText(day.deviceID));
    record.fields.insert(QStringLiteral("secondsPractised"), day.secondsPractised);
    insertRows(record, loopColumns, loops);
    record.fields.insert(modifiedAtKey, day.modifiedAt);
    return record;
}

std::optional<PracticeDay> recordToPracticeDay(const CloudRecord& record)
{
    if (record.type != practiceDayRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    const auto dateText = fieldOf<QString>(record, QStringLiteral("date"));
    const auto deviceID = uuidOf(record, QStringLiteral("deviceID"));
    const auto seconds = fieldOf<double>(record, QStringLiteral("secondsPractised"));
    const auto loops = rowsOf(record, loopColumns);
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    if (!id || !trackID || !dateText || !deviceID || !seconds || !loops || !modifiedAt)
        return std::nullopt;
    // Text that is not an ISO date gives an invalid QDate, which is refused on the next line.
    const QDate date = QDate::fromString(*dateText, Qt::ISODate);
    // One record per song, day and machine: another id would be a second copy of that day.
    if (!date.isValid() || *id != practiceDayIDFor(*trackID, date, *deviceID))
        return std::nullopt;
    // The seconds practised are taken as read, and the range checks are left to
    // requireValidPracticeDay.
    PracticeDay day{*id, *trackID, date, *deviceID, *seconds, {}, *modifiedAt};
    for (const Row& loop : *loops) {
        // An empty id is the song's current A–B.
        const auto loopID = loop.id.isEmpty() ? std::optional<QUuid>() : parseUuid(loop.id);
        // Text that is not empty and not a UUID refuses the day.
        if (!loop.id.isEmpty() && !loopID)
            return std::nullopt;
        day.loops.append({loopID, loop.count, loop.percent});
    }
    return checked(day, requireValidPracticeDay);
}

// Registers seven kinds in this order, which is also the order they are pushed: loops, markers,
// per-song settings, detached songs, drill options, routines and practice days.
void syncPracticeMemory(CloudSyncEngine& engine, PracticeMemory& memory)
{
    engine.addKind(std::make_unique<StoreSyncedKind<SavedLoop>>(
        memory, memory.loopStore(), mappingOf(loopRecordType, loopToRecord, recordToLoop, loopTitle)));
    engine.addKind(std::make_unique<StoreSyncedKind<Marker>>(
        memory, memory.markerStore(), mappingOf(markerRecordType, markerToRecord, recordToMarker, markerTitle)));
    engine.addKind(std::make_unique<StoreSyncedKind<TrackSettings>>(
        memory, memory.trackSettingsStore(),
        mappingOf(trackSettingsRecordType, trackSettingsToRecord, recordToTrackSettings, settingsTitle)));
    engine.addKind(std::make_unique<StoreSyncedKind<DetachedSong>>(
        memory, memory.detachedSongStore(),
        mappingOf(detachedSongRecordType, detachedSongToRecord, recordToDetachedSong, detachedTitle)));
    engine.addKind(std::make_unique<StoreSyncedKind<DrillOptions>>(
        memory, memory.drillOptionsStore(),
        mappingOf(drillOptionsRecordType, drillOptionsToRecord, recordToDrillOptions, drillTitle)));
    engine.addKind(std::make_unique<StoreSyncedKind<Routine>>(
        memory, memory.routineStore(), mappingOf(routineRecordType, routineToRecord, recordToRoutine, routineTitle)));
    engine.addKind(std::make_unique<StoreSyncedKind<PracticeDay>>(
        memory, memory.practiceLogStore(),
        mappingOf(practiceDayRecordType, practiceDayToRecord, recordToPracticeDay, practiceDayTitle)));
}

} // namespace karvel
