#include "CloudDatabaseConformance.h"
#include "FakeCloudDatabase.h"

#include "TestEnvironment.h"
#include "shared/Uuid.h"
#include "sync/sqlite/SqliteCloudDatabase.h"

namespace karvel::test {

namespace {

class FakeBackend : public ConformanceBackend {
public:
    std::shared_ptr<CloudDatabase> open(int pageSize) override { return std::make_shared<FakeCloudDatabase>(m_store, pageSize); }
    void purgeDeletions(const QString& zone) override
    {
        auto& found = m_store->zones.at(zone);
        std::erase_if(found.rows, [](const auto& entry) { return entry.second.deleted; });
        found.purgedThrough = found.counter;
    }
    void deleteZone(const QString& zone) override { m_store->zones.erase(zone); }
    void setQuota(qint64 bytes) override { m_store->quota = bytes; }

private:
    std::shared_ptr<FakeCloudStore> m_store = std::make_shared<FakeCloudStore>();
};

class SqliteBackend : public ConformanceBackend {
public:
    std::shared_ptr<CloudDatabase> open(int pageSize) override { return std::make_shared<SqliteCloudDatabase>(m_path, pageSize); }
    void purgeDeletions(const QString& zone) override { m_admin.purgeDeletions(zone); }
    void deleteZone(const QString& zone) override { m_admin.deleteZone(zone); }
    void setQuota(qint64 bytes) override { m_admin.setQuota(bytes); }

private:
    QString m_path = TestEnvironment::instance().makeFolder(QStringLiteral("sqlite-") + uuidText(makeUuid()))
                     + QStringLiteral("/sync.sqlite");
    SqliteCloudDatabase m_admin{m_path};
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Local, CloudDatabaseConformance,
                         ::testing::Values(BackendFactory{"fake", [] { return std::make_unique<FakeBackend>(); }},
                                           BackendFactory{"sqlite", [] { return std::make_unique<SqliteBackend>(); }}),
                         backendName);

} // namespace karvel::test
