#include "CloudDatabaseConformance.h"

#include "TestEnvironment.h"
#include "shared/Uuid.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace karvel::test {

namespace {

const QString zone = QStringLiteral("Karvel");

CloudRecord sampleRecord(const QString& title)
{
    CloudRecord record{QStringLiteral("Track"), uuidText(makeUuid()), {}, std::nullopt};
    record.fields.insert(QStringLiteral("title"), title);
    record.fields.insert(QStringLiteral("duration"), 187.25);
    record.fields.insert(QStringLiteral("addedAt"), Timestamp{7.5e8 + 0.125});
    record.fields.insert(QStringLiteral("trackIDs"), QStringList{uuidText(makeUuid()), uuidText(makeUuid())});
    return record;
}

struct Collected {
    std::map<QString, CloudRecord> records;
    QStringList deletions;
    QByteArray token;
    int pages = 0;
};

// Fetches every page from `token`, each page from the token of the one before.
Collected fetchAll(CloudDatabase& database, std::optional<QByteArray> token, const QString& assets)
{
    Collected collected;
    for (;;) {
        const ZoneChangesPage page = database.fetchZoneChanges(zone, token, assets);
        ++collected.pages;
        for (const FetchedRecord& fetched : page.modifications) {
            EXPECT_TRUE(fetched.record.has_value()) << fetched.recordName.toStdString();
            if (fetched.record)
                collected.records[fetched.recordName] = *fetched.record;
        }
        collected.deletions += page.deletions;
        token = page.token;
        if (!page.moreComing)
            break;
    }
    collected.token = *token;
    return collected;
}

void expectAllSucceeded(const ModifyResult& result)
{
    for (const ItemResult& item : result.saves + result.deletes)
        EXPECT_FALSE(item.error.has_value()) << item.recordName.toStdString() << ": " << item.error->what();
}

int expectCode(const std::function<void()>& request)
{
    try {
        request();
    } catch (const CloudError& error) {
        return error.code();
    }
    ADD_FAILURE() << "the request did not fail";
    return -1;
}

QByteArray binaryBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7919 + i / 3) & 0xFF);
    return bytes;
}

} // namespace

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CloudDatabaseConformance);

void CloudDatabaseConformance::SetUp()
{
    m_backend = GetParam().make();
    ASSERT_TRUE(m_backend);
}

std::string backendName(const ::testing::TestParamInfo<BackendFactory>& info)
{
    return info.param.name;
}

TEST_P(CloudDatabaseConformance, SavedRecordsComeBackWithEveryValueTypeAndOnlyOnce)
{
    auto database = m_backend->open(100);
    EXPECT_EQ(database->accountStatus(), AccountStatus::available);
    database->saveZone(zone);
    QTemporaryDir assets;
    CloudRecord record = sampleRecord(QStringLiteral("練習/曲 \"quoted\" 'single'; DROP TABLE records; --"));
    record.fields.insert(QStringLiteral("lyricsLRC"), QStringLiteral("[00:01.00]歌\n[00:02.50]詞"));
    expectAllSucceeded(database->modifyRecords(zone, {record}, {}));

    const Collected first = fetchAll(*database, std::nullopt, assets.path());
    ASSERT_EQ(first.records.size(), 1u);
    EXPECT_EQ(first.records.at(record.name), record);
    EXPECT_TRUE(first.deletions.isEmpty());

    const Collected again = fetchAll(*database, first.token, assets.path());
    EXPECT_TRUE(again.records.empty());
    EXPECT_TRUE(again.deletions.isEmpty());

    // A second save of the zone keeps what it holds.
    database->saveZone(zone);
    EXPECT_EQ(fetchAll(*database, std::nullopt, assets.path()).records.size(), 1u);
}

TEST_P(CloudDatabaseConformance, AChangeAfterATokenIsAllThatTokenSees)
{
    auto writer = m_backend->open(100);
    writer->saveZone(zone);
    QTemporaryDir assets;
    CloudRecord kept = sampleRecord(QStringLiteral("kept"));
    CloudRecord changed = sampleRecord(QStringLiteral("changed"));
    CloudRecord removed = sampleRecord(QStringLiteral("removed"));
    expectAllSucceeded(writer->modifyRecords(zone, {kept, changed, removed}, {}));
    auto reader = m_backend->open(100);
    const QByteArray token = fetchAll(*reader, std::nullopt, assets.path()).token;

    changed.fields.remove(QStringLiteral("trackIDs"));
    changed.fields.insert(QStringLiteral("title"), QStringLiteral("changed again"));
    const QString neverSaved = uuidText(makeUuid());
    expectAllSucceeded(writer->modifyRecords(zone, {changed}, {removed.name, neverSaved}));

    const Collected after = fetchAll(*reader, token, assets.path());
    ASSERT_EQ(after.records.size(), 1u);
    // Saving overwrites: a field the new save leaves out is gone.
    EXPECT_EQ(after.records.at(changed.name), changed);
    QStringList deletions = after.deletions;
    deletions.sort();
    QStringList expected{removed.name, neverSaved};
    expected.sort();
    EXPECT_EQ(deletions, expected);

    const Collected everything = fetchAll(*reader, std::nullopt, assets.path());
    EXPECT_EQ(everything.records.size(), 2u);
    EXPECT_FALSE(everything.records.contains(removed.name));
}

TEST_P(CloudDatabaseConformance, PagesDeliverEveryChangeOnceInOrder)
{
    auto database = m_backend->open(7);
    database->saveZone(zone);
    QTemporaryDir assets;
    QList<CloudRecord> records;
    for (int i = 0; i < 30; ++i)
        records.append(sampleRecord(QString::number(i)));
    expectAllSucceeded(database->modifyRecords(zone, records.mid(0, 20), {}));
    expectAllSucceeded(database->modifyRecords(zone, records.mid(20), {records.at(3).name}));

    const Collected all = fetchAll(*database, std::nullopt, assets.path());
    EXPECT_GE(all.pages, 5);
    EXPECT_EQ(all.records.size(), 29u);
    EXPECT_EQ(all.deletions, QStringList{records.at(3).name});
    EXPECT_TRUE(fetchAll(*database, all.token, assets.path()).records.empty());
}

TEST_P(CloudDatabaseConformance, OneFailedItemLeavesTheOthersSaved)
{
    auto database = m_backend->open(100);
    database->saveZone(zone);
    QTemporaryDir assets;
    const CloudRecord good = sampleRecord(QStringLiteral("good"));
    CloudRecord bad = sampleRecord(QStringLiteral("bad"));
    bad.assetPath = assets.filePath(QStringLiteral("missing.m4a"));
    const CloudRecord alsoGood = sampleRecord(QStringLiteral("also good"));

    const ModifyResult result = database->modifyRecords(zone, {good, bad, alsoGood}, {});
    ASSERT_EQ(result.saves.size(), 3);
    EXPECT_FALSE(result.saves.at(0).error);
    ASSERT_TRUE(result.saves.at(1).error);
    EXPECT_EQ(result.saves.at(1).recordName, bad.name);
    EXPECT_FALSE(result.saves.at(2).error);

    const Collected all = fetchAll(*database, std::nullopt, assets.path());
    EXPECT_EQ(all.records.size(), 2u);
    EXPECT_FALSE(all.records.contains(bad.name));
}

TEST_P(CloudDatabaseConformance, AssetsTravelByteForByteAndStayUntilReplacedOrDeleted)
{
    auto database = m_backend->open(100);
    database->saveZone(zone);
    QTemporaryDir source;
    const QByteArray bytes = binaryBytes(3 * 1024 * 1024 + 17);
    const QString path = writeFile(source.filePath(QStringLiteral("song.m4a")), bytes);
    CloudRecord record = sampleRecord(QStringLiteral("with audio"));
    record.assetPath = path;
    expectAllSucceeded(database->modifyRecords(zone, {record}, {}));
    expectAllSucceeded(database->modifyRecords(zone, {sampleRecord(QStringLiteral("without audio"))}, {}));
    EXPECT_EQ(database->assetNames(zone), QSet{record.name});

    QTemporaryDir first;
    const Collected fetched = fetchAll(*database, std::nullopt, first.path());
    const CloudRecord& received = fetched.records.at(record.name);
    ASSERT_TRUE(received.assetPath);
    EXPECT_TRUE(received.assetPath->startsWith(first.path()));
    EXPECT_TRUE(received.assetPath->endsWith(QStringLiteral(".m4a")));
    EXPECT_EQ(readFile(*received.assetPath), bytes);

    // A save without an asset (a device without the audio) keeps the one uploaded.
    record.assetPath.reset();
    record.fields.insert(QStringLiteral("title"), QStringLiteral("renamed"));
    expectAllSucceeded(database->modifyRecords(zone, {record}, {}));
    QTemporaryDir second;
    const Collected renamed = fetchAll(*database, fetched.token, second.path());
    ASSERT_TRUE(renamed.records.at(record.name).assetPath);
    EXPECT_EQ(readFile(*renamed.records.at(record.name).assetPath), bytes);

    expectAllSucceeded(database->modifyRecords(zone, {}, {record.name}));
    EXPECT_TRUE(database->assetNames(zone).isEmpty());
    expectAllSucceeded(database->modifyRecords(zone, {sampleRecord(QStringLiteral("x"))}, {}));
    record.fields.insert(QStringLiteral("title"), QStringLiteral("back"));
    expectAllSucceeded(database->modifyRecords(zone, {record}, {}));
    QTemporaryDir third;
    EXPECT_FALSE(fetchAll(*database, std::nullopt, third.path()).records.at(record.name).assetPath);
}

TEST_P(CloudDatabaseConformance, AMissingZoneIsCode26)
{
    auto database = m_backend->open(100);
    QTemporaryDir assets;
    EXPECT_EQ(expectCode([&] { database->fetchZoneChanges(zone, std::nullopt, assets.path()); }), cloudErrorCode::zoneNotFound);
    EXPECT_EQ(expectCode([&] { database->modifyRecords(zone, {sampleRecord(QStringLiteral("a"))}, {}); }),
              cloudErrorCode::zoneNotFound);
    database->saveZone(zone);
    expectAllSucceeded(database->modifyRecords(zone, {sampleRecord(QStringLiteral("a"))}, {}));
    m_backend->deleteZone(zone);
    EXPECT_EQ(expectCode([&] { database->fetchZoneChanges(zone, std::nullopt, assets.path()); }), cloudErrorCode::zoneNotFound);
}

TEST_P(CloudDatabaseConformance, TokensThatCannotBeServedAreCode21)
{
    auto database = m_backend->open(100);
    database->saveZone(zone);
    QTemporaryDir assets;
    const CloudRecord record = sampleRecord(QStringLiteral("a"));
    expectAllSucceeded(database->modifyRecords(zone, {record}, {}));
    const QByteArray old = fetchAll(*database, std::nullopt, assets.path()).token;
    expectAllSucceeded(database->modifyRecords(zone, {}, {record.name}));
    const QByteArray recent = fetchAll(*database, old, assets.path()).token;

    m_backend->purgeDeletions(zone);
    // A token from before the purge might miss a deletion: it must start again.
    EXPECT_EQ(expectCode([&] { database->fetchZoneChanges(zone, old, assets.path()); }), cloudErrorCode::changeTokenExpired);
    EXPECT_NO_THROW(database->fetchZoneChanges(zone, recent, assets.path()));
    for (const QByteArray& garbage : {QByteArray("not a token"), QByteArray(), recent.left(recent.size() - 1)})
        EXPECT_EQ(expectCode([&] { database->fetchZoneChanges(zone, garbage, assets.path()); }), cloudErrorCode::changeTokenExpired);

    m_backend->deleteZone(zone);
    database->saveZone(zone);
    EXPECT_EQ(expectCode([&] { database->fetchZoneChanges(zone, recent, assets.path()); }), cloudErrorCode::changeTokenExpired);
}

TEST_P(CloudDatabaseConformance, ARequestOverTheQuotaIsCode25AndSavesNothing)
{
    auto database = m_backend->open(100);
    database->saveZone(zone);
    QTemporaryDir assets;
    m_backend->setQuota(64 * 1024);
    expectAllSucceeded(database->modifyRecords(zone, {sampleRecord(QStringLiteral("small"))}, {}));
    const QByteArray token = fetchAll(*database, std::nullopt, assets.path()).token;

    CloudRecord large = sampleRecord(QStringLiteral("large"));
    large.assetPath = writeFile(assets.filePath(QStringLiteral("large.m4a")), binaryBytes(128 * 1024));
    EXPECT_EQ(expectCode([&] { database->modifyRecords(zone, {sampleRecord(QStringLiteral("b")), large}, {}); }),
              cloudErrorCode::quotaExceeded);
    EXPECT_TRUE(fetchAll(*database, token, assets.path()).records.empty());
}

TEST_P(CloudDatabaseConformance, TwoHandlesSeeEachOthersWrites)
{
    auto first = m_backend->open(100);
    auto second = m_backend->open(100);
    first->saveZone(zone);
    second->saveZone(zone);
    QTemporaryDir assets;
    const CloudRecord a = sampleRecord(QStringLiteral("a"));
    const CloudRecord b = sampleRecord(QStringLiteral("b"));
    expectAllSucceeded(first->modifyRecords(zone, {a}, {}));
    expectAllSucceeded(second->modifyRecords(zone, {b}, {}));
    const Collected seenByFirst = fetchAll(*first, std::nullopt, assets.path());
    EXPECT_EQ(seenByFirst.records.size(), 2u);
    expectAllSucceeded(first->modifyRecords(zone, {}, {b.name}));
    EXPECT_EQ(fetchAll(*second, seenByFirst.token, assets.path()).deletions, QStringList{b.name});
}

} // namespace karvel::test
