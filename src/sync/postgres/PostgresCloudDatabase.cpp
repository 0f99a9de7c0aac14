/*
 * Keeps synced records in the PostgreSQL schema karvel_sync. Each record is stored per zone and
 * name and stamped with a change number taken from the zone's counter; audio is stored as asset
 * rows plus 1 MiB chunks. All public methods take m_mutex and share one connection, which
 * connection() reopens when it is missing or broken. modifyRecords locks the counter, saves plain
 * records in one batch and the rest one by one in savepoints, writes deletions as tombstones, and
 * then stores the new counter. fetchZoneChanges reads, in one read-only snapshot, the rows whose
 * change is above the token's, a page at a time, streaming each asset into an AssetDownload.
 */
#include "sync/postgres/PostgresCloudDatabase.h"

#include "shared/Json.h"
#include "shared/Uuid.h"
#include "sync/AssetDownload.h"
#include "sync/CloudFieldsJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace karvel {

namespace {

// 1 << 20 is 1,048,576 bytes per chunk row. A 2.5 MiB file becomes chunks 0, 1 and 2, the last
// holding 0.5 MiB.
constexpr qint64 chunkSize = 1 << 20;

// Used for both batch and single saves: $1 is the zone and $2 a JSON array from recordsJson. A
// conflict overwrites the row and clears deleted, which revives a tombstoned name.
const char* const upsertRecordsSql =
    "INSERT INTO karvel_sync.records (zone, name, type, fields, change, deleted) "
    "SELECT $1, r->>'name', r->>'type', r->'fields', (r->>'change')::bigint, false "
    "FROM jsonb_array_elements($2::jsonb) AS r "
    "ON CONFLICT (owner, zone, name) DO UPDATE SET type = excluded.type, fields = excluded.fields, "
    "change = excluded.change, deleted = false";

CloudError zoneMissing(const QString& zone)
{
    return CloudError(cloudErrorCode::zoneNotFound, QStringLiteral("ゾーン「%1」がありません。").arg(zone));
}

CloudError unreadableAsset(const QString& path)
{
    return CloudError(cloudErrorCode::assetFileNotFound,
                      QStringLiteral("音源ファイル「%1」を読めませんでした。").arg(QFileInfo(path).fileName()));
}

// Failures that end the whole request rather than one item.
bool failsTheRequest(const CloudError& error)
{
    // inSavepoint rethrows these instead of recording them against one item.
    return error.code() == cloudErrorCode::quotaExceeded || error.code() == cloudErrorCode::networkFailure
           || error.code() == cloudErrorCode::networkUnavailable || error.code() == cloudErrorCode::assetNotStored;
}

// The records as one JSON array, sent as a single parameter.
QByteArray recordsJson(const QList<CloudRecord>& records, qint64 firstChange)
{
    // The size test puts commas only between items: after "[" alone the size is 1.
    QByteArray text = "[";
    qint64 change = firstChange;
    for (const CloudRecord& record : records) {
        if (text.size() > 1)
            text += ',';
        // Names and types go through the JSON library so that quotes and backslashes are escaped.
        text += "{\"name\":" + QByteArray::fromStdString(json::Value(json::utf8(record.name)).dump());
        text += ",\"type\":" + QByteArray::fromStdString(json::Value(json::utf8(record.type)).dump());
        // Numbers are consecutive: a firstChange of 11 with three records gives 11, 12 and 13.
        text += ",\"change\":" + QByteArray::number(change++);
        // The encoded fields are inserted as raw JSON and read back by r->'fields'.
        text += ",\"fields\":" + encodeCloudFields(record.fields) + '}';
    }
    return text + ']';
}

QByteArray namesJson(const QStringList& names)
{
    json::Value array = json::Value::array();
    for (const QString& name : names)
        array.push_back(json::utf8(name));
    return QByteArray::fromStdString(array.dump());
}

// Runs `change` in a savepoint of its own: a failed item leaves the others saved.
std::optional<CloudError> inSavepoint(PgConnection& db, const std::function<void()>& change)
{
    // This must run inside a transaction. The single name "item" is enough because each savepoint
    // is released before the next one is made.
    db.exec("SAVEPOINT item");
    try {
        change();
        db.exec("RELEASE SAVEPOINT item");
        return std::nullopt;
    } catch (const CloudError& error) {
        // The error is rethrown without rolling back the savepoint. The whole transaction is
        // abandoned and the caller's PgTransaction rolls it back.
        if (failsTheRequest(error))
            throw;
        // Rolling back to the savepoint undoes the item's statements and leaves the transaction
        // usable for the next item.
        db.exec("ROLLBACK TO SAVEPOINT item");
        db.exec("RELEASE SAVEPOINT item");
        return error;
    }
}

} // namespace

PostgresCloudDatabase::PostgresCloudDatabase(PgLogin login, int pageSize)
    : m_login(std::move(login))
    , m_pageSize(pageSize)
{
}

PostgresCloudDatabase::~PostgresCloudDatabase() = default;

// The PgConnection constructor can throw CloudError here. Callers hold m_mutex.
PgConnection& PostgresCloudDatabase::connection()
{
    if (!m_connection || m_connection->isBroken())
        m_connection = std::make_unique<PgConnection>(m_login);
    return *m_connection;
}

AccountStatus PostgresCloudDatabase::accountStatus()
{
    const std::lock_guard lock(m_mutex);
    // A connection kept from an earlier pass may have died with a restarted server.
    if (m_connection && !m_connection->isBroken()) {
        try {
            m_connection->exec("SELECT 1");
        } catch (const CloudError&) {
            m_connection.reset();
        }
    }
    // This lies outside the try, so a failed login propagates as its CloudError rather than as
    // couldNotDetermine.
    PgConnection& db = connection();
    try {
        // Without the schema, its rights or membership in its group, the role has nothing
        // to sync with (row-level security would show it no rows).
        const PgResult allowed = db.exec(
            "SELECT CASE WHEN to_regnamespace('karvel_sync') IS NULL THEN false "
            "WHEN NOT has_schema_privilege('karvel_sync', 'USAGE') THEN false "
            "WHEN NOT pg_has_role('karvel_sync_users', 'MEMBER') THEN false "
            "ELSE has_table_privilege('karvel_sync.records', 'SELECT, INSERT, UPDATE, DELETE') "
            "AND has_table_privilege('karvel_sync.asset_chunks', 'SELECT, INSERT, UPDATE, DELETE') END");
        // CASE evaluates its WHEN tests in order, so the privilege functions are not called on a
        // schema or group that does not exist.
        return allowed.boolean(0, 0) ? AccountStatus::available : AccountStatus::restricted;
    } catch (const CloudError&) {
        return AccountStatus::couldNotDetermine;
    }
}

ConnectionSecurity PostgresCloudDatabase::connectionSecurity()
{
    const std::lock_guard lock(m_mutex);
    // This never connects, and answers unknown until some other call has opened a working
    // connection.
    if (!m_connection || m_connection->isBroken())
        return ConnectionSecurity::unknown;
    return m_connection->security();
}

void PostgresCloudDatabase::saveZone(const QString& zone)
{
    const std::lock_guard lock(m_mutex);
    // Each new zone gets a random epoch. DO NOTHING keeps an existing zone's epoch, so repeating
    // the call leaves old tokens valid.
    connection().exec("INSERT INTO karvel_sync.zones (name, epoch) VALUES ($1, $2) ON CONFLICT (owner, name) DO NOTHING",
                      {PgParam::text(zone), PgParam::bytes(QUuid::createUuid().toRfc4122())});
}

ZoneChangesPage PostgresCloudDatabase::fetchZoneChanges(const QString& zone, const std::optional<QByteArray>& token,
                                                        const QString& assetDirectory)
{
    const std::lock_guard lock(m_mutex);
    PgConnection& db = connection();
    // One snapshot: the counter and the rows agree, and so do the assets.
    PgTransaction transaction(db, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    const PgResult found = db.exec("SELECT encode(epoch, 'hex'), counter, purged_through FROM karvel_sync.zones "
                                   "WHERE owner = current_user AND name = $1",
                                   {PgParam::text(zone)});
    if (found.rows() == 0)
        throw zoneMissing(zone);
    // The epoch comes back as hex text, because results are in text form, and is decoded to raw
    // bytes to compare with the token.
    const QByteArray epoch = QByteArray::fromHex(found.bytes(0, 0));
    const qint64 counter = found.number(0, 1);
    qint64 since = 0;
    if (token) {
        const auto content = decodeChangeToken(*token);
        // A token is refused if it cannot be decoded, carries another epoch, falls below
        // purged_through or runs past counter. Example: with purged_through 50, a token at 40
        // expires.
        if (!content || content->zoneEpoch != epoch || content->change < found.number(0, 2) || content->change > counter)
            throw CloudError(cloudErrorCode::changeTokenExpired, QStringLiteral("変更の目印が古くなりました。"));
        since = content->change;
    }

    // The extra row in the LIMIT only tells whether more follow. Example: pageSize 100 and 101
    // rows returned give moreComing, with 100 rows processed.
    const PgResult rows = db.exec(
        "SELECT r.name, r.type, r.fields::text, r.deleted, r.change, a.extension, a.size "
        "FROM karvel_sync.records r LEFT JOIN karvel_sync.assets a "
        "ON a.owner = r.owner AND a.zone = r.zone AND a.name = r.name "
        "WHERE r.owner = current_user AND r.zone = $1 AND r.change > $2 ORDER BY r.change LIMIT $3",
        {PgParam::text(zone), PgParam::number(since), PgParam::number(m_pageSize + 1)});
    ZoneChangesPage page;
    page.moreComing = rows.rows() > m_pageSize;
    const int count = std::min(rows.rows(), m_pageSize);
    // last starts at since, so an empty page does not move the position backwards.
    qint64 last = since;
    for (int row = 0; row < count; ++row) {
        const QString name = rows.text(row, 0);
        last = rows.number(row, 4);
        // Tombstones are reported by name only.
        if (rows.boolean(row, 3)) {
            page.deletions.append(name);
            continue;
        }
        FetchedRecord fetched{name, std::nullopt, std::nullopt, std::nullopt};
        // Fields that cannot be decoded become an error on that record instead of failing the
        // page.
        try {
            fetched.record = CloudRecord{rows.text(row, 1), name, decodeCloudFields(rows.bytes(row, 2)), std::nullopt};
        } catch (const CloudError& error) {
            fetched.error = error;
        }
        // An asset is fetched only for a decoded record that has an asset row.
        if (fetched.record && !rows.isNull(row, 5)) {
            AssetDownload download(assetDirectory, rows.text(row, 5), rows.number(row, 6));
            try {
                // The chunks are read in the same snapshot, so they match the asset row's size.
                db.streamBinary("SELECT data FROM karvel_sync.asset_chunks "
                                "WHERE owner = current_user AND zone = $1 AND name = $2 ORDER BY seq",
                                {PgParam::text(zone), PgParam::text(name)},
                                [&](const QByteArray& chunk) { download.append(chunk); });
                fetched.record->assetPath = download.finish();
            } catch (const CloudError& error) {
                // Only a damaged asset is recorded per record; any other error ends the fetch.
                if (error.code() != cloudErrorCode::assetDamaged)
                    throw;
                fetched.assetError = error;
            }
        }
        page.modifications.append(fetched);
    }
    // When more follow, the token stops at the last row sent. Otherwise it jumps to counter.
    // Example: counter 120 and the last row 118 give 120.
    page.token = encodeChangeToken({epoch, page.moreComing ? last : counter});
    transaction.commit();
    return page;
}

void PostgresCloudDatabase::saveOne(PgConnection& db, const QString& zone, const CloudRecord& record, qint64 change)
{
    // These records reach here only through the one-by-one path, so this error is recorded for
    // that item.
    if (record.type.isEmpty() || record.name.isEmpty())
        throw CloudError(cloudErrorCode::invalidArguments, QStringLiteral("記録の種類か名前がありません。"));
    // A one-element array numbered with this save's change.
    db.exec(upsertRecordsSql, {PgParam::text(zone), PgParam{recordsJson({record}, change), false}});
    if (!record.assetPath)
        return;
    QFile file(*record.assetPath);
    // The file is opened before any asset row changes, so an unreadable file only fails this item.
    if (!file.open(QIODevice::ReadOnly))
        throw unreadableAsset(*record.assetPath);
    const QList<PgParam> key{PgParam::text(zone), PgParam::text(record.name)};
    // The old asset row is removed before the new one is inserted.
    db.exec("DELETE FROM karvel_sync.assets WHERE owner = current_user AND zone = $1 AND name = $2", key);
    // The size announced is the size sent: a file that changes meanwhile is not sent.
    const qint64 size = file.size();
    qint64 sent = 0;
    db.exec("INSERT INTO karvel_sync.assets (zone, name, extension, size) VALUES ($1, $2, $3, $4)",
            key + QList<PgParam>{PgParam::text(QFileInfo(file).suffix()), PgParam::number(size)});
    for (qint64 seq = 0;; ++seq) {
        const QByteArray chunk = file.read(chunkSize);
        if (chunk.isEmpty()) {
            // Reading ends on an empty chunk. A read error, or a file that shrank or grew so that
            // sent differs from size, fails the item, and its savepoint undoes the rows.
            if (file.error() != QFileDevice::NoError || sent != size)
                throw unreadableAsset(*record.assetPath);
            break;
        }
        sent += chunk.size();
        // One statement per chunk, with seq counting from 0.
        db.exec("INSERT INTO karvel_sync.asset_chunks (zone, name, seq, data) VALUES ($1, $2, $3, $4)",
                key + QList<PgParam>{PgParam::number(seq), PgParam::bytes(chunk)});
    }
}

void PostgresCloudDatabase::deleteInBulk(PgConnection& db, const QString& zone, const QStringList& names, qint64& counter)
{
    // One JSON array serves as the parameter for both statements.
    const QByteArray list = namesJson(names);
    db.exec("DELETE FROM karvel_sync.assets WHERE owner = current_user AND zone = $1 "
            "AND name IN (SELECT jsonb_array_elements_text($2::jsonb))",
            {PgParam::text(zone), PgParam{list, false}});
    // Ordinality starts at 1: with counter 20 and names a and b, the tombstones get 21 and 22, and
    // counter becomes 22.
    db.exec("INSERT INTO karvel_sync.records (zone, name, type, fields, change, deleted) "
            "SELECT $1, d.name, '', '{}', $3 + d.ord, true "
            "FROM jsonb_array_elements_text($2::jsonb) WITH ORDINALITY AS d(name, ord) "
            "ON CONFLICT (owner, zone, name) DO UPDATE SET type = '', fields = '{}', change = excluded.change, deleted = true",
            {PgParam::text(zone), PgParam{list, false}, PgParam::number(counter)});
    counter += names.size();
}

ModifyResult PostgresCloudDatabase::modifyRecords(const QString& zone, const QList<CloudRecord>& saves,
                                                  const QStringList& deletions)
{
    const std::lock_guard lock(m_mutex);
    PgConnection& db = connection();
    PgTransaction transaction(db);
    // The counter row stays locked until commit: the next writer numbers after this one.
    const PgResult locked = db.exec("SELECT counter FROM karvel_sync.zones WHERE owner = current_user AND name = $1 FOR UPDATE",
                                    {PgParam::text(zone)});
    if (locked.rows() == 0)
        throw zoneMissing(zone);
    qint64 counter = locked.number(0, 0);

    ModifyResult result;
    // One error slot per save, in input order.
    std::vector<std::optional<CloudError>> saveErrors(size_t(saves.size()));
    QList<CloudRecord> plain;
    QList<int> plainIndexes;
    QList<int> oneByOne;
    for (int i = 0; i < saves.size(); ++i) {
        const CloudRecord& record = saves.at(i);
        // Plain records have no asset and a non-empty type and name. Everything else goes one by
        // one, where saveOne checks it or sends its audio.
        if (!record.assetPath && !record.type.isEmpty() && !record.name.isEmpty()) {
            plain.append(record);
            plainIndexes.append(i);
        } else {
            oneByOne.append(i);
        }
    }
    // Records without audio go in one statement; if the server refuses it (a name twice, a
    // value it cannot take) they go one by one so that each gets its own result.
    if (!plain.isEmpty()) {
        // The batch is numbered counter+1 through counter+n.
        const std::optional<CloudError> failed = inSavepoint(db, [&] {
            db.exec(upsertRecordsSql, {PgParam::text(zone), PgParam{recordsJson(plain, counter + 1), false}});
        });
        // After a failed batch the savepoint has undone it, counter is unchanged, and each plain
        // record is retried on its own.
        if (failed)
            oneByOne += plainIndexes;
        else
            counter += plain.size();
    }
    // Sorting makes the one-by-one saves take change numbers in input order.
    std::sort(oneByOne.begin(), oneByOne.end());
    for (const int i : oneByOne)
        saveErrors[size_t(i)] = inSavepoint(db, [&] { saveOne(db, zone, saves.at(i), ++counter); });
    for (int i = 0; i < saves.size(); ++i)
        result.saves.append({saves.at(i).name, saveErrors[size_t(i)]});

    if (!deletions.isEmpty()) {
        // If the bulk statement fails, for instance because a name appears twice, counter is reset
        // and each name is tried in its own savepoint.
        const qint64 before = counter;
        const std::optional<CloudError> failed = inSavepoint(db, [&] { deleteInBulk(db, zone, deletions, counter); });
        if (failed) {
            counter = before;
            for (const QString& name : deletions)
                result.deletes.append({name, inSavepoint(db, [&] { deleteInBulk(db, zone, {name}, counter); })});
        } else {
            for (const QString& name : deletions)
                result.deletes.append({name, std::nullopt});
        }
    }
    // The new counter is stored so the next writer numbers after it and fetches can check tokens
    // against it.
    db.exec("UPDATE karvel_sync.zones SET counter = $2 WHERE owner = current_user AND name = $1",
            {PgParam::text(zone), PgParam::number(counter)});
    transaction.commit();
    return result;
}

QSet<QString> PostgresCloudDatabase::assetNames(const QString& zone)
{
    const std::lock_guard lock(m_mutex);
    // A single statement with no transaction, run on the shared connection.
    const PgResult rows = connection().exec("SELECT name FROM karvel_sync.assets WHERE owner = current_user AND zone = $1",
                                            {PgParam::text(zone)});
    QSet<QString> names;
    for (int row = 0; row < rows.rows(); ++row)
        names.insert(rows.text(row, 0));
    return names;
}

} // namespace karvel
