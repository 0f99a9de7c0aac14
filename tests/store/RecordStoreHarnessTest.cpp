// The store's promises, checked for every kind of record (StoreKinds.h): files left whole by
// writers killed at any moment, no change lost between two processes, write faults reported with
// the files left as they were, one id twice, and what a killed writer left behind.
#include "StoreKinds.h"

#include "shared/FileServices.h"
#include "shared/Uuid.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>

using namespace karvel;
using namespace karvel::test;

namespace {

struct ChildRun {
    int exitCode = -1;
    QString out;
    QString err;
};

template <typename Kind>
class RecordStoreHarness : public ::testing::Test {
protected:
    using Record = typename Kind::Record;
    using Store = RecordStore<Record>;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = TestEnvironment::instance().makeFolder(QStringLiteral("%1-%2").arg(
            QString::fromLatin1(Kind::name.data(), qsizetype(Kind::name.size())), QString::fromLatin1(info->name())));
    }

    QStringList childArguments(const QString& mode, const QStringList& rest = {}) const
    {
        return QStringList{QString::fromLatin1(Kind::name.data(), qsizetype(Kind::name.size())), mode, m_folder} + rest;
    }

    // `fault` as tests/support/WriteFaults.cpp names them, hitting every file of the folder.
    ChildRun runChild(const QString& mode, const QStringList& rest, const QString& fault = {}) const
    {
        QProcess child;
        if (!fault.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(WRITE_FAULTS_PATH));
            environment.insert(QStringLiteral("KARVEL_FAULT"), fault);
            environment.insert(QStringLiteral("KARVEL_FAULT_PATH"), m_folder + QLatin1Char('/'));
            // Under AddressSanitizer the fault library is loaded before its runtime, which it allows
            // only when told.
            const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
            environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer + QStringLiteral(":verify_asan_link_order=0"));
            child.setProcessEnvironment(environment);
        }
        child.start(QStringLiteral(STORE_CHILD_PATH), childArguments(mode, rest));
        child.waitForFinished(120000);
        return {child.exitCode(), QString::fromUtf8(child.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(child.readAllStandardError()).trimmed()};
    }

    QString path(const QString& suffix) const { return m_folder + QLatin1Char('/') + Kind::format().stem + suffix; }
    QByteArray bytes(const QString& suffix) const { return files::readWholeFile(path(suffix)).value_or(QByteArray()); }

    std::unique_ptr<Store> open() const { return std::make_unique<Store>(m_folder, Kind::format(), nullptr); }

    QString m_folder;
};

TYPED_TEST_SUITE(RecordStoreHarness, StoreKinds::Types);

// Two processes saving whole states of one store, each killed at any moment: every file is left
// whole, as one process last wrote it completely, never torn or mixed.
TYPED_TEST(RecordStoreHarness, WritersKilledAtAnyMomentLeaveWholeFiles)
{
    QRandomGenerator random(20261215);
    for (int round = 0; round < 20; ++round) {
        QProcess writers[2];
        for (QProcess& writer : writers)
            writer.start(QStringLiteral(STORE_CHILD_PATH), this->childArguments(QStringLiteral("save-loop")));
        for (QProcess& writer : writers)
            ASSERT_TRUE(writer.waitForReadyRead(20000)) << "round " << round;
        for (QProcess& writer : writers) {
            QThread::usleep(random.bounded(10000));
            ::kill(pid_t(writer.processId()), SIGKILL);
        }
        for (QProcess& writer : writers)
            ASSERT_TRUE(writer.waitForFinished(10000));

        const auto store = this->open();
        ASSERT_EQ(store->records().size(), 100) << "round " << round;
        const QString label = TypeParam::label(store->records().first());
        EXPECT_TRUE(std::all_of(store->records().begin(), store->records().end(),
                                [&](const auto& record) { return TypeParam::label(record) == label; }))
            << "round " << round;
        EXPECT_EQ(store->deletedIDs().size(), 20) << "round " << round;
    }
    EXPECT_TRUE(QDir(this->m_folder).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
    EXPECT_TRUE(QDir(this->m_folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

// Two processes change one store at once, each only its own records: every change reported as
// made is in the final files, and nothing else.
TYPED_TEST(RecordStoreHarness, TwoProcessesLoseNoneOfEachOthersChanges)
{
    std::unique_ptr<QProcess> runs[2];
    for (int i = 0; i < 2; ++i) {
        runs[i] = std::make_unique<QProcess>();
        runs[i]->start(QStringLiteral(STORE_CHILD_PATH),
                       this->childArguments(QStringLiteral("operations"), {QString::number(i + 1), QStringLiteral("150")}));
    }
    qsizetype expectedCount = 0;
    nlohmann::json made[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(runs[i]->waitForFinished(300000));
        ASSERT_EQ(runs[i]->exitCode(), 0) << runs[i]->readAllStandardError().toStdString();
        made[i] = nlohmann::json::parse(runs[i]->readAllStandardOutput().toStdString());
    }
    const auto store = this->open();
    for (const nlohmann::json& run : made) {
        for (const auto& [id, label] : run["records"].items()) {
            const auto record = store->find(*parseUuid(QString::fromStdString(id)));
            ASSERT_TRUE(record) << id << " lost";
            EXPECT_EQ(TypeParam::label(*record), QString::fromStdString(label.template get<std::string>())) << id;
            ++expectedCount;
        }
        for (const auto& id : run["deleted"]) {
            const QUuid deleted = *parseUuid(QString::fromStdString(id.template get<std::string>()));
            EXPECT_TRUE(store->deletedIDs().contains(deleted));
            EXPECT_FALSE(store->find(deleted));
        }
    }
    EXPECT_EQ(store->records().size(), expectedCount);
}

// A change that meets a full disk, a failing drive or a read-only folder says so, naming the file
// and the cause, and leaves both files as they were.
TYPED_TEST(RecordStoreHarness, WriteFaultsAreReportedAndLeaveTheFilesAsTheyWere)
{
    ASSERT_EQ(this->runChild(QStringLiteral("add"), {QStringLiteral("first")}).exitCode, 0);
    const QString existing = uuidText(this->open()->records().first().id);
    ASSERT_EQ(this->runChild(QStringLiteral("add"), {QStringLiteral("second")}).exitCode, 0);
    const QByteArray records = this->bytes(QStringLiteral(".json"));
    const QByteArray tombstones = this->bytes(QStringLiteral("-tombstones.json"));

    const struct {
        const char* fault;
        int errorNumber;
    } faults[] = {{"write", ENOSPC}, {"fsync", EIO}, {"rename", EIO}, {"readonly", EACCES}};
    const struct {
        const char* mode;
        QString argument;
    } changes[] = {{"add", QStringLiteral("third")}, {"delete", existing}};
    for (const auto& fault : faults) {
        for (const auto& change : changes) {
            const std::string name = std::string(fault.fault) + " / " + change.mode;
            const ChildRun run = this->runChild(QString::fromLatin1(change.mode), {change.argument}, QString::fromLatin1(fault.fault));
            EXPECT_EQ(run.exitCode, 1) << name;
            // Tombstones are written first, so they meet the fault first.
            const QString file = TypeParam::format().stem + QStringLiteral("-tombstones.json");
            EXPECT_TRUE(run.err.contains(QStringLiteral("「%1」を保存できませんでした").arg(file))) << name << ": " << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(describeErrno(fault.errorNumber))) << name << ": " << run.err.toStdString();
            EXPECT_EQ(this->bytes(QStringLiteral(".json")), records) << name;
            EXPECT_EQ(this->bytes(QStringLiteral("-tombstones.json")), tombstones) << name;
            EXPECT_TRUE(QDir(this->m_folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).isEmpty()) << name;
        }
    }
    // Without a fault the same changes are made, so the faults were what stopped them.
    for (const auto& change : changes)
        EXPECT_EQ(this->runChild(QString::fromLatin1(change.mode), {change.argument}).exitCode, 0) << change.mode;
    EXPECT_EQ(this->open()->records().size(), 2);
}

// A file holding one id twice keeps the first record, and its bytes are set aside before the next
// write replaces them; a tombstone of a live record is dropped.
TYPED_TEST(RecordStoreHarness, AnIdTwiceKeepsTheFirstRecordAndTheOldBytes)
{
    using Record = typename TypeParam::Record;
    Record first = TypeParam::make(QStringLiteral("first"));
    Record twin = first;
    TypeParam::relabel(twin, QStringLiteral("twin"));
    const json::Ordered array = json::Ordered::array({TypeParam::format().encode(first), TypeParam::format().encode(twin)});
    const QByteArray written = json::encode(array);
    files::atomicWrite(this->path(QStringLiteral(".json")), written);
    files::atomicWrite(this->path(QStringLiteral("-tombstones.json")), "[\"" + uuidText(first.id).toUtf8() + "\"]");

    auto store = this->open();
    ASSERT_EQ(store->records().size(), 1);
    EXPECT_EQ(TypeParam::label(store->records().first()), QStringLiteral("first"));
    EXPECT_TRUE(store->deletedIDs().isEmpty());

    store->save();
    const QStringList aside = QDir(this->m_folder).entryList({TypeParam::format().stem + QStringLiteral(".json.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(files::readWholeFile(this->m_folder + QLatin1Char('/') + aside.first()), written);
}

// Temporaries of a writer killed in the middle of a write are cleared when a store opens.
TYPED_TEST(RecordStoreHarness, WhatAKilledWriterLeftIsClearedOnOpen)
{
    this->open()->replaceRecords({TypeParam::make(QStringLiteral("kept"))});
    for (const QString& suffix : {QStringLiteral(".json"), QStringLiteral("-tombstones.json")})
        files::atomicWrite(this->m_folder + QLatin1Char('/') + files::temporaryNamePrefix(this->path(suffix)) + QStringLiteral("LEFT.tmp"), "[");
    ASSERT_FALSE(QDir(this->m_folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());

    const auto store = this->open();
    EXPECT_EQ(store->records().size(), 1);
    EXPECT_TRUE(QDir(this->m_folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
