/*
 * Implements the sync server's model in one SQLite file, using small RAII helpers. Statement wraps
 * one prepared statement with bound values, Transaction rolls back unless it is committed, and
 * requireZone reads a zone's epoch, counter and purge mark. Each public method takes the mutex and
 * then the lazily opened connection, which is kept once open. modifyRecords stamps every saved or
 * deleted record with the zone counter's next number, and fetchZoneChanges pages through the
 * records above a token's number. Asset files travel as numbered chunks tied to their record
 * through cascading foreign keys.
 */
#include "sync/sqlite/SqliteCloudDatabase.h"

#include "shared/Uuid.h"
#include "sync/AssetDownload.h"
#include "sync/CloudFieldsJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace karvel {

namespace {

// Asset files are stored in pieces of 1 << 20 = 1,048,576 bytes, so a 2.5 MiB file becomes three
// rows with seq 0, 1 and 2.
constexpr qint64 chunkSize = 1 << 20;

// Every statement uses IF NOT EXISTS, so the script can run on each new connection. The cascades
// run from zones to records, assets and asset_chunks, and they act only because connection() turns
// foreign_keys on. Deleted records stay as rows with deleted = 1, so that fetches can report them;
// records_by_change serves the paging query by zone and change.
const char* const schema = R"sql(
CREATE TABLE IF NOT EXISTS zones (
    name TEXT PRIMARY KEY,
    epoch BLOB NOT NULL,
    counter INTEGER NOT NULL DEFAULT 0,
    purged_through INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS records (
    zone TEXT NOT NULL REFERENCES zones(name) ON DELETE CASCADE,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    fields TEXT NOT NULL,
    change INTEGER NOT NULL,
    deleted INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (zone, name)
);
CREATE INDEX IF NOT EXISTS records_by_change ON records (zone, change);
CREATE TABLE IF NOT EXISTS assets (
    zone TEXT NOT NULL,
    name TEXT NOT NULL,
    extension TEXT NOT NULL,
    size INTEGER NOT NULL,
    PRIMARY KEY (zone, name),
    FOREIGN KEY (zone, name) REFERENCES records(zone, name) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS asset_chunks (
    zone TEXT NOT NULL,
    name TEXT NOT NULL,
    seq INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY (zone, name, seq),
    FOREIGN KEY (zone, name) REFERENCES assets(zone, name) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";

// Reads the connection's most recent SQLite message, so it has to be called before another call on
// the same handle replaces that message.
CloudError failure(sqlite3* db)
{
    return CloudError(cloudErrorCode::internalError,
                      QStringLiteral("同期データベースの操作に失敗しました: ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

// One prepared statement; every value reaches SQL as a bound parameter.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw failure(db);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because utf8 is
        // destroyed when this function returns.
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, const QByteArray& bytes)
    {
        // The bytes are copied for the same reason; bind_blob64 takes a 64-bit length.
        check(sqlite3_bind_blob64(m_statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int index, qint64 number)
    {
        check(sqlite3_bind_int64(m_statement, index, number));
        return *this;
    }
    // True while a row is there to read.
    bool step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        // Any other result, such as SQLITE_BUSY once the busy timeout has passed, becomes a
        // CloudError carrying the connection's message.
        throw failure(m_db);
    }
    // Runs to the end and makes the statement ready to bind and run again.
    void run()
    {
        while (step()) {
        }
        // Without the reset, binding this statement again would fail; writeAsset relies on it by
        // running one insert once per chunk.
        sqlite3_reset(m_statement);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QString text(int column) const
    {
        // A NULL column yields a null pointer and zero bytes, which gives an empty string.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                                 sqlite3_column_bytes(m_statement, column));
    }
    QByteArray blob(int column) const
    {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    }

private:
    void check(int result)
    {
        if (result != SQLITE_OK)
            throw failure(m_db);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

void execute(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failure(db);
}

// BEGIN IMMEDIATE takes the write lock at once, so two writers never both read the counter.
class Transaction {
public:
    // With writes false, a plain BEGIN defers locking to the first statement, which is enough for
    // a fetch that only reads.
    Transaction(sqlite3* db, bool writes) : m_db(db) { execute(db, writes ? "BEGIN IMMEDIATE" : "BEGIN"); }
    ~Transaction()
    {
        // Any exit without a commit rolls back, including one by exception; the result is not
        // checked because the destructor does not throw.
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        execute(m_db, "COMMIT");
        // m_done is set only after COMMIT succeeds, so a commit that fails is still rolled back by
        // the destructor.
        m_done = true;
    }

private:
    sqlite3* m_db;
    bool m_done = false;
};

// One row of zones. epoch is the random value set when the zone row was created, counter is the
// last change number handed out, and purgedThrough is the counter as it stood at the last purge of
// deletions.
struct Zone {
    QByteArray epoch;
    qint64 counter = 0;
    qint64 purgedThrough = 0;
};

Zone requireZone(sqlite3* db, const QString& zone)
{
    Statement select(db, "SELECT epoch, counter, purged_through FROM zones WHERE name = ?1");
    select.bind(1, zone);
    // An unknown zone is reported as zoneNotFound before any record is read or written.
    if (!select.step())
        throw CloudError(cloudErrorCode::zoneNotFound, QStringLiteral("ゾーン「%1」がありません。").arg(zone));
    return {select.blob(0), select.integer(1), select.integer(2)};
}

void writeAsset(sqlite3* db, const QString& zone, const QString& name, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CloudError(cloudErrorCode::assetFileNotFound, QStringLiteral("音源ファイル「%1」を読めませんでした。").arg(QFileInfo(path).fileName()));
    // The size announced is the size sent: a file that changes meanwhile is not sent.
    const qint64 size = file.size();
    qint64 sent = 0;
    // Deleting the old asset row also drops its chunks through the cascade, so a re-sent asset
    // never mixes old chunks with new ones.
    Statement(db, "DELETE FROM assets WHERE zone = ?1 AND name = ?2").bind(1, zone).bind(2, name).run();
    Statement(db, "INSERT INTO assets (zone, name, extension, size) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, zone).bind(2, name).bind(3, QFileInfo(path).suffix()).bind(4, size).run();
    Statement insert(db, "INSERT INTO asset_chunks (zone, name, seq, data) VALUES (?1, ?2, ?3, ?4)");
    for (qint64 seq = 0;; ++seq) {
        const QByteArray chunk = file.read(chunkSize);
        // An empty read means either end of file or a read error, so both the error flag and the
        // byte count are checked. A 3 MiB file that shrinks to 2 MiB while being read ends with
        // sent at 2 MiB against a size of 3 MiB and is refused; in modifyRecords the throw reaches
        // the item's savepoint, which undoes the rows already written.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError || sent != size)
                throw CloudError(cloudErrorCode::assetFileNotFound, QStringLiteral("音源ファイル「%1」を読めませんでした。").arg(QFileInfo(path).fileName()));
            break;
        }
        sent += chunk.size();
        insert.bind(1, zone).bind(2, name).bind(3, seq).bind(4, chunk).run();
    }
}

} // namespace

SqliteCloudDatabase::SqliteCloudDatabase(QString path, int pageSize)
    : m_path(std::move(path))
    , m_pageSize(pageSize)
{
}

SqliteCloudDatabase::~SqliteCloudDatabase()
{
    sqlite3_close_v2(m_db);
}

sqlite3* SqliteCloudDatabase::connection()
{
    // Once open, the handle is reused for the object's life; a failed attempt leaves m_db null, so
    // the next call tries again.
    if (m_db)
        return m_db;
    // Creating the parent folder first lets SQLITE_OPEN_CREATE make the file even where its folder
    // does not exist yet.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        // The error is built while the path is at hand, and the handle that sqlite3_open_v2 may
        // return even on failure is closed before the throw.
        const CloudError error(cloudErrorCode::networkUnavailable,
                               QStringLiteral("同期ファイル「%1」を開けませんでした。").arg(m_path));
        sqlite3_close_v2(db);
        throw error;
    }
    try {
        // A write lock held by another process is waited for up to 10000 ms before a statement
        // fails with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 10000);
        execute(db, "PRAGMA journal_mode = WAL");
        execute(db, "PRAGMA foreign_keys = ON");
        execute(db, "PRAGMA synchronous = NORMAL");
        // The schema runs under the write lock, so two processes opening a new file at once create
        // the tables one after the other.
        Transaction transaction(db, true);
        execute(db, schema);
        transaction.commit();
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    // m_db is set only after every step has succeeded, so a half-prepared handle is never kept.
    m_db = db;
    return m_db;
}

AccountStatus SqliteCloudDatabase::accountStatus()
{
    const std::lock_guard lock(m_mutex);
    try {
        // Opening the file is the only check made: any CloudError raised while connecting becomes
        // couldNotDetermine.
        connection();
    } catch (const CloudError&) {
        return AccountStatus::couldNotDetermine;
    }
    return AccountStatus::available;
}

void SqliteCloudDatabase::saveZone(const QString& zone)
{
    const std::lock_guard lock(m_mutex);
    sqlite3* db = connection();
    Transaction transaction(db, true);
    // For an existing zone nothing changes and its epoch is kept, so earlier tokens stay valid; a
    // new zone gets a random 16-byte epoch.
    Statement(db, "INSERT INTO zones (name, epoch) VALUES (?1, ?2) ON CONFLICT (name) DO NOTHING")
        .bind(1, zone).bind(2, QUuid::createUuid().toRfc4122()).run();
    transaction.commit();
}

ZoneChangesPage SqliteCloudDatabase::fetchZoneChanges(const QString& zone, const std::optional<QByteArray>& token,
                                                      const QString& assetDirectory)
{
    const std::lock_guard lock(m_mutex);
    sqlite3* db = connection();
    // One read transaction: the counter and the rows are one snapshot.
    Transaction transaction(db, false);
    const Zone current = requireZone(db, zone);
    qint64 since = 0;
    if (token) {
        // A token is accepted only when it decodes, carries this zone's current epoch and lies
        // within [purgedThrough, counter]. With purgedThrough 50 and counter 120, a token at 40
        // predates the purge and one at 130 is beyond any number handed out, so both expire;
        // tokens from 50 to 120 pass.
        const auto content = decodeChangeToken(*token);
        if (!content || content->zoneEpoch != current.epoch || content->change < current.purgedThrough
            || content->change > current.counter) {
            throw CloudError(cloudErrorCode::changeTokenExpired, QStringLiteral("変更の目印が古くなりました。"));
        }
        since = content->change;
    }

    ZoneChangesPage page;
    Statement select(db, "SELECT name, type, fields, deleted, change, "
                         "EXISTS (SELECT 1 FROM assets a WHERE a.zone = r.zone AND a.name = r.name) "
                         "FROM records r WHERE zone = ?1 AND change > ?2 ORDER BY change LIMIT ?3");
    // One row beyond the page size is requested only to learn whether more follow: with pageSize
    // 400, a 401st row sets moreComing and is not returned.
    select.bind(1, zone).bind(2, since).bind(3, qint64(m_pageSize) + 1);
    qint64 last = since;
    int rows = 0;
    QStringList withAssets;
    while (select.step()) {
        if (++rows > m_pageSize) {
            page.moreComing = true;
            break;
        }
        const QString name = select.text(0);
        // last is the change number of the last row placed in the page, the point after which the
        // next page resumes.
        last = select.integer(4);
        if (select.integer(3) != 0) {
            page.deletions.append(name);
            continue;
        }
        // A record whose fields fail to decode goes into the page with its error, so the rest of
        // the page is still delivered.
        FetchedRecord fetched{name, std::nullopt, std::nullopt, std::nullopt};
        try {
            fetched.record = CloudRecord{select.text(1), name, decodeCloudFields(select.blob(2)), std::nullopt};
            if (select.integer(5) != 0)
                withAssets.append(name);
        } catch (const CloudError& error) {
            fetched.error = error;
        }
        page.modifications.append(fetched);
    }

    // Assets are read in a second pass, once the paging loop is over, and only for records that
    // decoded and have an asset row.
    for (FetchedRecord& fetched : page.modifications) {
        if (!fetched.record || !withAssets.contains(fetched.recordName))
            continue;
        Statement asset(db, "SELECT extension, size FROM assets WHERE zone = ?1 AND name = ?2");
        asset.bind(1, zone).bind(2, fetched.recordName);
        // With no asset row, the record is returned without an assetPath.
        if (!asset.step())
            continue;
        AssetDownload download(assetDirectory, asset.text(0), asset.integer(1));
        Statement chunks(db, "SELECT data FROM asset_chunks WHERE zone = ?1 AND name = ?2 ORDER BY seq");
        chunks.bind(1, zone).bind(2, fetched.recordName);
        try {
            while (chunks.step())
                download.append(chunks.blob(0));
            fetched.record->assetPath = download.finish();
        } catch (const CloudError& error) {
            // Only assetDamaged is kept on the record as its assetError; any other CloudError ends
            // the whole fetch.
            if (error.code() != cloudErrorCode::assetDamaged)
                throw;
            fetched.assetError = error;
        }
    }
    // A full page resumes after its last row, while the final page jumps to the zone counter,
    // skipping numbers that no row holds any more. With counter 120 and the last rows at 110 and
    // 115, the token is set at 120.
    page.token = encodeChangeToken({current.epoch, page.moreComing ? last : current.counter});
    transaction.commit();
    return page;
}

ModifyResult SqliteCloudDatabase::modifyRecords(const QString& zone, const QList<CloudRecord>& saves,
                                                const QStringList& deletions)
{
    const std::lock_guard lock(m_mutex);
    sqlite3* db = connection();
    Transaction transaction(db, true);
    // The counter is read under BEGIN IMMEDIATE, so no other writer can hand out the same numbers
    // before this transaction commits.
    qint64 counter = requireZone(db, zone).counter;
    ModifyResult result;

    // Each item in a savepoint of its own: one that fails leaves the others saved.
    const auto item = [&](const QString& name, const std::function<void()>& change) {
        // A failing item rolls back to its savepoint and restores the counter, so the numbers it
        // took go to the next item: with counter 10, a first save that takes 11 and fails leaves
        // the second save stamped 11.
        ItemResult outcome{name, std::nullopt};
        const qint64 before = counter;
        execute(db, "SAVEPOINT item");
        try {
            change();
            execute(db, "RELEASE item");
        } catch (const CloudError& error) {
            execute(db, "ROLLBACK TO item");
            execute(db, "RELEASE item");
            counter = before;
            outcome.error = error;
        }
        return outcome;
    };
    for (const CloudRecord& record : saves) {
        result.saves.append(item(record.name, [&] {
            if (record.type.isEmpty() || record.name.isEmpty())
                throw CloudError(cloudErrorCode::invalidArguments, QStringLiteral("記録の種類か名前がありません。"));
            Statement(db, "INSERT INTO records (zone, name, type, fields, change, deleted) VALUES (?1, ?2, ?3, ?4, ?5, 0) "
                          "ON CONFLICT (zone, name) DO UPDATE SET type = excluded.type, fields = excluded.fields, "
                          "change = excluded.change, deleted = 0")
                .bind(1, zone).bind(2, record.name).bind(3, record.type).bind(4, encodeCloudFields(record.fields))
                .bind(5, ++counter).run();
            // The asset is written inside the item's savepoint, so a file that cannot be read also
            // undoes the record row.
            if (record.assetPath)
                writeAsset(db, zone, record.name, *record.assetPath);
        }));
    }
    for (const QString& name : deletions) {
        result.deletes.append(item(name, [&] {
            // Removing the asset row drops its chunks through the cascade. The record is kept as a
            // row with deleted = 1 and empty type and fields, inserted even for a name never
            // saved, so fetches report it as a deletion.
            Statement(db, "DELETE FROM assets WHERE zone = ?1 AND name = ?2").bind(1, zone).bind(2, name).run();
            Statement(db, "INSERT INTO records (zone, name, type, fields, change, deleted) VALUES (?1, ?2, '', '{}', ?3, 1) "
                          "ON CONFLICT (zone, name) DO UPDATE SET type = '', fields = '{}', change = excluded.change, deleted = 1")
                .bind(1, zone).bind(2, name).bind(3, ++counter).run();
        }));
    }
    // Written once after every item, with the last number used, so the counter advances by exactly
    // the number of items that succeeded.
    Statement(db, "UPDATE zones SET counter = ?2 WHERE name = ?1").bind(1, zone).bind(2, counter).run();

    // The quota is checked after the writes, so the usage includes them. The usage counts the
    // fields and asset sizes of every zone in the file. Going over the quota throws before commit,
    // and the destructor then rolls back every item, including those that succeeded.
    Statement quota(db, "SELECT value FROM settings WHERE key = 'quota'");
    if (quota.step() && quota.integer(0) > 0) {
        Statement used(db, "SELECT (SELECT COALESCE(SUM(length(fields)), 0) FROM records) + "
                           "(SELECT COALESCE(SUM(size), 0) FROM assets)");
        used.step();
        if (used.integer(0) > quota.integer(0))
            throw CloudError(cloudErrorCode::quotaExceeded, QStringLiteral("同期サーバーの容量を超えます。"));
    }
    transaction.commit();
    return result;
}

QSet<QString> SqliteCloudDatabase::assetNames(const QString& zone)
{
    const std::lock_guard lock(m_mutex);
    // There is no transaction and no zone check: an unknown zone gives an empty set.
    Statement select(connection(), "SELECT name FROM assets WHERE zone = ?1");
    select.bind(1, zone);
    QSet<QString> names;
    while (select.step())
        names.insert(select.text(0));
    return names;
}

void SqliteCloudDatabase::purgeDeletions(const QString& zone)
{
    const std::lock_guard lock(m_mutex);
    sqlite3* db = connection();
    Transaction transaction(db, true);
    // An unknown zone throws zoneNotFound before anything is deleted.
    requireZone(db, zone);
    Statement(db, "DELETE FROM records WHERE zone = ?1 AND deleted = 1").bind(1, zone).run();
    // Tokens below the new purged_through now expire in fetchZoneChanges, since the deletions they
    // would have to see are gone.
    Statement(db, "UPDATE zones SET purged_through = counter WHERE name = ?1").bind(1, zone).run();
    transaction.commit();
}

void SqliteCloudDatabase::deleteZone(const QString& zone)
{
    const std::lock_guard lock(m_mutex);
    sqlite3* db = connection();
    Transaction transaction(db, true);
    // Children are deleted before their parents. An unknown zone deletes nothing, and a later
    // saveZone creates the zone with a new epoch, so earlier tokens expire.
    Statement(db, "DELETE FROM asset_chunks WHERE zone = ?1").bind(1, zone).run();
    Statement(db, "DELETE FROM assets WHERE zone = ?1").bind(1, zone).run();
    Statement(db, "DELETE FROM records WHERE zone = ?1").bind(1, zone).run();
    Statement(db, "DELETE FROM zones WHERE name = ?1").bind(1, zone).run();
    transaction.commit();
}

void SqliteCloudDatabase::setQuota(qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    sqlite3* db = connection();
    // The single 'quota' row is inserted or replaced; modifyRecords checks usage only when the
    // value is above 0, so 0 or a negative value turns the check off.
    Statement(db, "INSERT INTO settings (key, value) VALUES ('quota', ?1) ON CONFLICT (key) DO UPDATE SET value = excluded.value")
        .bind(1, bytes).run();
}

} // namespace karvel
