#pragma once

#include "shared/Json.h"
#include "shared/Timestamp.h"
#include "store/RecordStore.h"

#include <QObject>
#include <QUuid>

namespace karvel::test {

// A small kind of record of the tests' own, kept and synced the way a new kind would be: a note
// on a song.
struct Note {
    QUuid id;
    QString text;
    Timestamp modifiedAt;

    bool operator==(const Note&) const = default;
};

Note newNote(const QString& text);

// notes.json and notes-tombstones.json.
RecordFormat<Note> noteRecordFormat();

// Its store, owned as the library owns its records.
class NoteStore : public QObject {
public:
    explicit NoteStore(const QString& directory) : m_store(directory, noteRecordFormat(), {}) {}

    RecordStore<Note>& records() { return m_store; }

private:
    RecordStore<Note> m_store;
};

} // namespace karvel::test
