// One process working on one kind of record, for the store harness:
//   store_kind_child KIND save-loop FOLDER        whole states over and over: 100 records all
//                                                 labelled after the state and 20 tombstones;
//                                                 prints "ready" after the first
//   store_kind_child KIND operations FOLDER SEED N  N random changes to records of its own; prints
//                                                 what it made, as JSON, for the ones reported saved
//   store_kind_child KIND add FOLDER LABEL        one record added
//   store_kind_child KIND delete FOLDER ID        one record deleted
// A change that fails prints the error and exits 1.
#include "StoreKinds.h"

#include "shared/Error.h"
#include "shared/Uuid.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

using namespace karvel;
using namespace karvel::test;

namespace {

// Shorthand for the store of one kind's record type.
template <typename Kind>
using Store = RecordStore<typename Kind::Record>;

// Loops until the set holds count distinct ids, so a repeat from makeUuid cannot leave the harness
// fewer tombstones than it expects.
QSet<QUuid> freshIds(int count)
{
    QSet<QUuid> ids;
    while (ids.size() < count)
        ids.insert(makeUuid());
    return ids;
}

// Writes whole states forever and ends only when the process is killed, so it never returns.
template <typename Kind>
int saveLoop(Store<Kind>& store)
{
    // The same 100 records, with the same ids, are kept across states and only their label
    // changes, so a file mixing two states would show two labels.
    QList<typename Kind::Record> records;
    for (int i = 0; i < 100; ++i)
        records.append(Kind::make({}));
    for (long state = 0;; ++state) {
        // The label joins the process id and the state number, so the two writers never share a
        // label.
        const QString label = QStringLiteral("state %1 / %2").arg(QCoreApplication::applicationPid()).arg(state);
        for (auto& record : records)
            Kind::relabel(record, label);
        // Each modify replaces records and tombstones together, with 20 new tombstone ids every
        // time.
        store.modify([&](typename Store<Kind>::Set& files) {
            files.records = records;
            files.deletedIDs = freshIds(20);
        });
        // "ready" is flushed after the first state is saved, so a whole file exists before any
        // kill arrives.
        if (state == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

// Makes count random adds, relabels or deletes, touching only records this process created, and
// prints what survived for the harness to compare.
template <typename Kind>
int operations(Store<Kind>& store, quint32 seed, int count)
{
    QRandomGenerator random(seed);
    QMap<QUuid, QString> mine;
    QSet<QUuid> deleted;
    for (int i = 0; i < count; ++i) {
        // With nothing of its own yet, only an add is possible. The label is seed-index, such as
        // 2-37, so the two processes, given seeds 1 and 2, never share one.
        const int choice = mine.isEmpty() ? 0 : random.bounded(3);
        const QString label = QStringLiteral("%1-%2").arg(seed).arg(i);
        if (choice == 0) {
            auto record = Kind::make(label);
            const QUuid id = record.id;
            // If update throws, the Error reaches main before mine.insert runs, so only changes
            // that were saved get printed.
            store.update([&](typename Store<Kind>::Set& files) {
                files.records.append(std::move(record));
                return Store<Kind>::Save::both;
            });
            mine.insert(id, label);
            continue;
        }
        // Picks one of its own live ids at random by its position in the key list.
        const QUuid id = mine.keys().at(random.bounded(int(mine.size())));
        if (choice == 1) {
            store.update([&](typename Store<Kind>::Set& files) {
                Kind::relabel(*recordWithId(files.records, id), label);
                return Store<Kind>::Save::both;
            });
            mine[id] = label;
        } else {
            // A delete removes the record and adds its tombstone in the same update.
            store.update([&](typename Store<Kind>::Set& files) {
                files.records.removeIf([&](const auto& record) { return record.id == id; });
                files.deletedIDs.insert(id);
                return Store<Kind>::Save::both;
            });
            mine.remove(id);
            deleted.insert(id);
        }
    }
    // Surviving ids map to their last label, and deleted ids are listed, all as uuid text.
    nlohmann::json made = {{"records", nlohmann::json::object()}, {"deleted", nlohmann::json::array()}};
    for (auto entry = mine.cbegin(); entry != mine.cend(); ++entry)
        made["records"][uuidText(entry.key()).toStdString()] = entry.value().toStdString();
    for (const QUuid& id : std::as_const(deleted))
        made["deleted"].push_back(uuidText(id).toStdString());
    std::cout << made.dump() << std::endl;
    return 0;
}

// Arguments are the program, kind, mode and folder, then the mode's own. An unknown mode, or one
// with the wrong count, returns 2.
template <typename Kind>
int run(const QStringList& arguments)
{
    const QString& mode = arguments.at(2);
    Store<Kind> store(arguments.at(3), Kind::format(), {});
    if (mode == QStringLiteral("save-loop"))
        return saveLoop<Kind>(store);
    if (mode == QStringLiteral("operations") && arguments.size() == 6)
        return operations<Kind>(store, arguments.at(4).toUInt(), arguments.at(5).toInt());
    if (mode == QStringLiteral("add") && arguments.size() == 5) {
        store.update([&](typename Store<Kind>::Set& files) {
            files.records.append(Kind::make(arguments.at(4)));
            return Store<Kind>::Save::both;
        });
        return 0;
    }
    if (mode == QStringLiteral("delete") && arguments.size() == 5) {
        const QUuid id = *parseUuid(arguments.at(4));
        store.update([&](typename Store<Kind>::Set& files) {
            files.records.removeIf([&](const auto& record) { return record.id == id; });
            files.deletedIDs.insert(id);
            return Store<Kind>::Save::both;
        });
        return 0;
    }
    return 2;
}

} // namespace

// Exit 2 means bad usage or an unknown kind. Exit 1 means a store Error, whose description goes to
// stderr for the harness to search.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4)
        return 2;
    try {
        // runNamed picks the kind by its name and calls the generic lambda with it; an empty
        // result, for an unknown name, becomes 2.
        return StoreKinds::runNamed(arguments.at(1).toStdString(), [&]<typename Kind>() { return run<Kind>(arguments); })
            .value_or(2);
    } catch (const Error& error) {
        std::cerr << error.description().toStdString() << std::endl;
        return 1;
    }
}
