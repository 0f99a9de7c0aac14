/*
 * Defines how drill options, routines and practice days become JSON records and back, checks their
 * values against the player's ranges, and derives their IDs. Decoding is strict: every field must
 * be present with the right JSON type, and the first bad one throws json::DecodeError naming its
 * key. The encoders write the same keys the decoders read. The three RecordFormat factories tie a
 * file name to an encoder and a list decoder for RecordStore. The requireValid functions are a
 * separate check that callers run before saving, throwing Error for the first value out of range.
 */
#include "practice/DrillRecords.h"

#include "practice/PracticeRecords.h"
#include "shared/Error.h"
#include "shared/Uuid.h"

#include <cmath>
#include <limits>

namespace karvel {

namespace {

// Namespaces of the derived ids, one per kind.
const QUuid loopDrillNamespace{QStringLiteral("{3e7a91c4-0b52-4d6f-8a13-95c2e7d40f61}")};
// A distinct namespace per kind keeps the derived IDs of different kinds apart, even when they are
// derived from the same UUID.
const QUuid songDrillNamespace{QStringLiteral("{a4c05e1b-7d29-4b83-9f6e-1c38d2a75b07}")};
const QUuid practiceDayNamespace{QStringLiteral("{58d1f3a2-c6e4-4a90-b7d5-0e2f94c81a3d}")};

// Shared by decoding, encoding and practiceDayIDFor, so changing it changes the text on disk and
// every derived practice-day ID.
const QString isoDate = QStringLiteral("yyyy-MM-dd");

void requireCount(int value, int low, int high, const QString& name)
{
    // Both bounds are included: with low 0 and high 8, both 0 and 8 pass and 9 throws.
    if (value < low || value > high)
        throw Error(QStringLiteral("%1 は %2 から %3 の間の整数で指定してください。").arg(name).arg(low).arg(high));
}

bool requireBool(const json::Value& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        throw json::DecodeError(std::string(key) + ": boolean expected");
    return it->get<bool>();
}

int requireInteger(const json::Value& object, const char* key)
{
    const double value = json::requireNumber(object, key);
    // JSON numbers arrive as doubles, so a whole value is required: 3.0 gives 3, while 2.5 or a
    // magnitude beyond int throws.
    if (value != std::floor(value) || std::abs(value) > std::numeric_limits<int>::max())
        throw json::DecodeError(std::string(key) + ": integer expected");
    return int(value);
}

std::optional<QUuid> optionalUuid(const json::Value& object, const char* key)
{
    // A missing value means no UUID; present but unparseable text throws instead of being dropped.
    const auto text = json::optionalString(object, key);
    if (!text)
        return std::nullopt;
    const auto id = parseUuid(*text);
    if (!id)
        throw json::DecodeError(std::string(key) + ": malformed UUID");
    return id;
}

json::Ordered optionalUuidValue(const std::optional<QUuid>& id)
{
    // No ID is written as JSON null, so the key is always present in the output.
    return id ? json::Ordered(json::utf8(uuidText(*id))) : json::Ordered(nullptr);
}

DrillOptions decodeDrillOptions(const json::Value& object)
{
    DrillOptions options;
    options.id = json::requireUuid(object, "id");
    options.trackID = json::requireUuid(object, "trackID");
    options.loopID = optionalUuid(object, "loopID");
    options.repeats = requireInteger(object, "repeats");
    options.after = json::requireString(object, "after");
    options.gapSeconds = json::requireNumber(object, "gapSeconds");
    options.echoGap = requireBool(object, "echoGap");
    options.countInClicks = requireInteger(object, "countInClicks");
    options.countInFirstOnly = requireBool(object, "countInFirstOnly");
    options.countInBpm = json::requireNumber(object, "countInBpm");
    options.trainer.enabled = requireBool(object, "trainerEnabled");
    options.trainer.startPercent = json::requireNumber(object, "trainerStartPercent");
    options.trainer.stepPercent = json::requireNumber(object, "trainerStepPercent");
    options.trainer.everyPasses = requireInteger(object, "trainerEveryPasses");
    options.trainer.targetPercent = json::requireNumber(object, "trainerTargetPercent");
    // The stored number is wrapped into a Timestamp as its referenceSeconds, the field
    // encodeDrillOptions writes.
    options.modifiedAt = {json::requireNumber(object, "modifiedAt")};
    return options;
}

Routine decodeRoutine(const json::Value& object)
{
    Routine routine;
    routine.id = json::requireUuid(object, "id");
    routine.trackID = json::requireUuid(object, "trackID");
    routine.name = json::requireString(object, "name");
    for (const json::Value& step : json::requireArray(object, "steps")) {
        // A single non-object entry rejects the whole routine, not only that step.
        if (!step.is_object())
            throw json::DecodeError("steps: object expected");
        routine.steps.append(
            {json::requireUuid(step, "loopID"), requireInteger(step, "repeats"), json::requireNumber(step, "speedPercent")});
    }
    routine.modifiedAt = {json::requireNumber(object, "modifiedAt")};
    return routine;
}

PracticeDay decodePracticeDay(const json::Value& object)
{
    PracticeDay day;
    day.id = json::requireUuid(object, "id");
    day.trackID = json::requireUuid(object, "trackID");
    // An unparseable date leaves the QDate invalid, and that check turns it into a DecodeError.
    day.date = QDate::fromString(json::requireString(object, "date"), isoDate);
    if (!day.date.isValid())
        throw json::DecodeError("date: yyyy-MM-dd expected");
    day.deviceID = json::requireUuid(object, "deviceID");
    day.secondsPractised = json::requireNumber(object, "secondsPractised");
    for (const json::Value& loop : json::requireArray(object, "loops")) {
        if (!loop.is_object())
            throw json::DecodeError("loops: object expected");
        // A loop entry without loopID is the song's current A–B.
        day.loops.append({optionalUuid(loop, "loopID"), requireInteger(loop, "passes"),
                          json::requireNumber(loop, "bestSpeedPercent")});
    }
    day.modifiedAt = {json::requireNumber(object, "modifiedAt")};
    return day;
}

QList<DrillOptions> decodeDrillOptionsList(const QByteArray& bytes)
{
    return json::decodeArray(bytes, decodeDrillOptions);
}

QList<Routine> decodeRoutines(const QByteArray& bytes)
{
    return json::decodeArray(bytes, decodeRoutine);
}

QList<PracticeDay> decodePracticeDays(const QByteArray& bytes)
{
    return json::decodeArray(bytes, decodePracticeDay);
}

void requireSpeed(double percent, const QString& name)
{
    requireWithin(percent, kMinimumSpeedPercent, kMaximumSpeedPercent, name);
}

} // namespace

// A name-based (version 5) UUID: the same loop always yields the same ID on every machine, so both
// write to one record instead of making duplicates.
QUuid drillOptionsIDFor(const QUuid& loopID)
{
    return QUuid::createUuidV5(loopDrillNamespace, uuidText(loopID));
}

QUuid songDrillOptionsIDFor(const QUuid& trackID)
{
    return QUuid::createUuidV5(songDrillNamespace, uuidText(trackID));
}

QUuid practiceDayIDFor(const QUuid& trackID, const QDate& date, const QUuid& deviceID)
{
    // The name joins track, date and device, so each machine gets its own record per song and day
    // and never overwrites another's.
    return QUuid::createUuidV5(practiceDayNamespace,
                               uuidText(trackID) + QLatin1Char('/') + date.toString(isoDate) + QLatin1Char('/') + uuidText(deviceID));
}

const QStringList& afterDrillKeys()
{
    // Built once; the order is the order the validation message lists them in.
    static const QStringList keys{QStringLiteral("stop"), QStringLiteral("playOn"), QStringLiteral("nextLoop")};
    return keys;
}

void requireValidDrillOptions(const DrillOptions& options)
{
    // Zero passes, meaning endless repeats, as does any positive count.
    if (options.repeats < 0)
        throw Error(QStringLiteral("repeats は 0（無限）か 1 以上にしてください。"));
    if (!afterDrillKeys().contains(options.after))
        throw Error(QStringLiteral("after「%1」はありません（%2）。").arg(options.after, afterDrillKeys().join(QStringLiteral("、"))));
    requireWithin(options.gapSeconds, 0, kMaximumGapSeconds, QStringLiteral("gapSeconds"));
    requireCount(options.countInClicks, 0, kMaximumCountInClicks, QStringLiteral("countInClicks"));
    // Finiteness is checked first, before zero, the value meaning the song's tempo, is let through
    // without a range check.
    requireFinite(options.countInBpm, QStringLiteral("countInBpm"));
    if (options.countInBpm != 0)
        requireWithin(options.countInBpm, kMinimumCountInBpm, kMaximumCountInBpm, QStringLiteral("countInBpm"));
    const SpeedTrainer& trainer = options.trainer;
    // The trainer is checked even when disabled, so stored options always hold a usable trainer.
    requireSpeed(trainer.startPercent, QStringLiteral("trainerStartPercent"));
    requireSpeed(trainer.targetPercent, QStringLiteral("trainerTargetPercent"));
    requireFinite(trainer.stepPercent, QStringLiteral("trainerStepPercent"));
    if (trainer.stepPercent <= 0)
        throw Error(QStringLiteral("trainerStepPercent は 0 より大きくしてください。"));
    if (trainer.everyPasses < 1)
        throw Error(QStringLiteral("trainerEveryPasses は 1 以上にしてください。"));
    // Start may equal the target: 100 and 100 pass, 110 and 100 throw.
    if (trainer.startPercent > trainer.targetPercent)
        throw Error(QStringLiteral("trainerStartPercent は trainerTargetPercent 以下にしてください。"));
}

void requireValidRoutine(const Routine& routine)
{
    // A routine with no steps passes; only each step's repeats (at least 1) and speed are checked.
    for (const RoutineStep& step : routine.steps) {
        if (step.repeats < 1)
            throw Error(QStringLiteral("ルーティンの各ループは 1 回以上繰り返してください。"));
        requireSpeed(step.speedPercent, QStringLiteral("speedPercent"));
    }
}

void requireValidPracticeDay(const PracticeDay& day)
{
    if (!day.date.isValid())
        throw Error(QStringLiteral("練習の日付が正しくありません。"));
    // A day cannot hold more than one day of practice: 0 to 86400 seconds.
    requireWithin(day.secondsPractised, 0, kSecondsPerDay, QStringLiteral("secondsPractised"));
    for (const LoopPractice& loop : day.loops) {
        if (loop.passes < 0)
            throw Error(QStringLiteral("passes は 0 以上にしてください。"));
        requireFinite(loop.bestSpeedPercent, QStringLiteral("bestSpeedPercent"));
        // Zero means no pass yet and is allowed; any other speed must lie in the player's range.
        if (loop.bestSpeedPercent != 0)
            requireSpeed(loop.bestSpeedPercent, QStringLiteral("bestSpeedPercent"));
    }
}

json::Ordered encodeDrillOptions(const DrillOptions& options)
{
    // Field order matches decodeDrillOptions; modifiedAt is written as its referenceSeconds.
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(options.id));
    object["trackID"] = json::utf8(uuidText(options.trackID));
    object["loopID"] = optionalUuidValue(options.loopID);
    object["repeats"] = options.repeats;
    object["after"] = json::utf8(options.after);
    object["gapSeconds"] = json::number(options.gapSeconds);
    object["echoGap"] = options.echoGap;
    object["countInClicks"] = options.countInClicks;
    object["countInFirstOnly"] = options.countInFirstOnly;
    object["countInBpm"] = json::number(options.countInBpm);
    object["trainerEnabled"] = options.trainer.enabled;
    object["trainerStartPercent"] = json::number(options.trainer.startPercent);
    object["trainerStepPercent"] = json::number(options.trainer.stepPercent);
    object["trainerEveryPasses"] = options.trainer.everyPasses;
    object["trainerTargetPercent"] = json::number(options.trainer.targetPercent);
    object["modifiedAt"] = json::number(options.modifiedAt.referenceSeconds);
    return object;
}

json::Ordered encodeRoutine(const Routine& routine)
{
    // Steps are encoded first and moved into the object, keeping their order.
    json::Ordered steps = json::Ordered::array();
    for (const RoutineStep& step : routine.steps) {
        json::Ordered object = json::Ordered::object();
        object["loopID"] = json::utf8(uuidText(step.loopID));
        object["repeats"] = step.repeats;
        object["speedPercent"] = json::number(step.speedPercent);
        steps.push_back(std::move(object));
    }
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(routine.id));
    object["trackID"] = json::utf8(uuidText(routine.trackID));
    object["name"] = json::utf8(routine.name);
    object["steps"] = std::move(steps);
    object["modifiedAt"] = json::number(routine.modifiedAt.referenceSeconds);
    return object;
}

json::Ordered encodePracticeDay(const PracticeDay& day)
{
    // A loop without loopID is written with a null loopID, which decodePracticeDay reads back as
    // none.
    json::Ordered loops = json::Ordered::array();
    for (const LoopPractice& loop : day.loops) {
        json::Ordered object = json::Ordered::object();
        object["loopID"] = optionalUuidValue(loop.loopID);
        object["passes"] = loop.passes;
        object["bestSpeedPercent"] = json::number(loop.bestSpeedPercent);
        loops.push_back(std::move(object));
    }
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(day.id));
    object["trackID"] = json::utf8(uuidText(day.trackID));
    // Written with isoDate, the same format decodePracticeDay requires.
    object["date"] = json::utf8(day.date.toString(isoDate));
    object["deviceID"] = json::utf8(uuidText(day.deviceID));
    object["secondsPractised"] = json::number(day.secondsPractised);
    object["loops"] = std::move(loops);
    object["modifiedAt"] = json::number(day.modifiedAt.referenceSeconds);
    return object;
}

RecordFormat<DrillOptions> drillOptionsRecordFormat()
{
    // Pairs the file name with this kind's encoder and list decoder for RecordStore.
    return {QStringLiteral("drill-options"), encodeDrillOptions, decodeDrillOptionsList};
}

RecordFormat<Routine> routineRecordFormat()
{
    return {QStringLiteral("routines"), encodeRoutine, decodeRoutines};
}

RecordFormat<PracticeDay> practiceDayRecordFormat()
{
    return {QStringLiteral("practice-log"), encodePracticeDay, decodePracticeDays};
}

} // namespace karvel
