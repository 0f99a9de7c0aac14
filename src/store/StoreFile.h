#pragma once

#include "shared/Json.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace karvel {

// One JSON array file of a store, read and written with the store's lock held.
//
// Reading never fails. A missing file is an empty array. An undecodable one is an empty
// array too, and so is the part a `repair` drops from one that decodes but contradicts
// itself; in both cases the bytes are copied aside ("<name>.corrupt-<time>") before the
// first write replaces them, so nothing the user had is lost silently. A file that cannot
// be read at all (not a regular file, no permission) is an empty array that is never
// overwritten: every write to it fails.
//
// The object remembers what the file held when it last read or wrote it, so a store can
// tell whether another process has replaced it since.
class StoreFile {
public:
    explicit StoreFile(QString path);

    const QString& path() const { return m_path; }

    // Decodes the file with `decode` when it holds something other than what this object
    // last read or wrote; nullopt when it does not. `repair` mends the decoded list and says
    // whether it had to change anything.
    template <typename T>
    std::optional<QList<T>> loadIfChanged(const std::function<QList<T>(const QByteArray&)>& decode,
                                          const std::function<bool(QList<T>&)>& repair = {})
    {
        const Reading reading = readIfChanged();
        if (!reading.changed)
            return std::nullopt;
        QList<T> items;
        if (!reading.bytes)
            return items;
        const QByteArray& bytes = *reading.bytes;
        try {
            items = decode(bytes);
        } catch (const json::DecodeError&) {
            m_faultyBytes = bytes;
            return QList<T>{};
        }
        if (repair && repair(items))
            m_faultyBytes = bytes;
        return items;
    }

    std::optional<QSet<QUuid>> loadIdsIfChanged(const std::function<bool(QSet<QUuid>&)>& repair = {});

    // The next loadIfChanged reads and decodes the file whatever it holds.
    void forget();

    // Throws the error of a write when the file could not be read, so that a store refuses
    // every change it could not save.
    void requireWritable() const;

    // Replace the file atomically. Throw karvel::Error naming the file when it cannot be
    // saved; the old file then stays as it was.
    void write(const json::Ordered& array);
    // The array of elements each encoded by json::encode, written as json::encode would write
    // the whole array.
    void writeArray(const QList<QByteArray>& encodedElements);
    void writeIds(const QSet<QUuid>& ids);

    // Temporary files of writes that a killed process left behind; only safe to remove
    // while holding the store's lock.
    void removeLeftoverTemporaries();

private:
    // What the file held when last read or written: whether there was one, and its bytes,
    // or why it could not be read. The bytes themselves rather than size and mtime: atomic
    // writes can reuse the inode number, and mtime moves in coarse steps, so two quick
    // writes of one size would look the same. Comparing them costs less than a digest.
    struct Version {
        bool exists = false;
        QByteArray bytes;
        std::optional<QString> unreadable;
        bool operator==(const Version&) const = default;
    };

    struct Reading {
        bool changed = false;
        // None when there is no file or it cannot be read.
        std::optional<QByteArray> bytes;
    };
    Reading readIfChanged();
    void keepFaultyCopy();
    void writeBytes(const QByteArray& bytes);

    QString m_path;
    std::optional<Version> m_version;
    std::optional<QString> m_unreadable;
    std::optional<QByteArray> m_faultyBytes;
};

// Where an id falls in a table of 2^n slots: its bits mixed, as ids made by hand or derived from
// others may differ only in a few of them.
std::size_t uuidSlotHash(const QUuid& id);

// Keeps the first record of each id and says whether there were later ones.
template <typename T>
bool keepFirstOfEachId(QList<T>& records)
{
    // Open addressing over the records' positions (one more than each, 0 for an empty slot),
    // at most half full: a file of many records is read at every start.
    std::size_t capacity = 16;
    while (capacity < std::size_t(records.size()) * 2)
        capacity *= 2;
    std::vector<std::uint32_t> table(capacity, 0);
    std::vector<bool> later;
    const QList<T>& read = records;
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QUuid& id = read[i].id;
        for (std::size_t slot = uuidSlotHash(id) & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
            if (table[slot] == 0) {
                table[slot] = std::uint32_t(i + 1);
                break;
            }
            if (read[qsizetype(table[slot] - 1)].id == id) {
                later.resize(std::size_t(read.size()));
                later[std::size_t(i)] = true;
                break;
            }
        }
    }
    if (later.empty())
        return false;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (later[std::size_t(i)])
            continue;
        if (kept != i)
            records[kept] = std::move(records[i]);
        ++kept;
    }
    records.resize(kept);
    return true;
}

// Drops from `ids` the id of every live record (a live record and its own tombstone is a fault
// of the files: the record is kept, since a tombstone only asks for a delete elsewhere). True
// when one was dropped.
template <typename T>
bool removeLiveIds(QSet<QUuid>& ids, const QList<T>& records)
{
    bool dropped = false;
    for (const T& record : records)
        dropped |= ids.remove(record.id);
    return dropped;
}

} // namespace karvel
