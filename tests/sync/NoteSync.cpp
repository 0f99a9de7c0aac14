#include "NoteSync.h"

#include "shared/Uuid.h"
#include "sync/servers/CloudServers.h"

#include <gtest/gtest.h>

namespace karvel::test {

namespace {

const QString noteRecordType = QStringLiteral("Note");

CloudMapping<Note> noteCloudMapping()
{
    return {
        noteRecordType,
        [](const Note& note) {
            return CloudRecord{noteRecordType, uuidText(note.id), {{QStringLiteral("text"), note.text}, {QStringLiteral("modifiedAt"), note.modifiedAt}}, {}};
        },
        [](const CloudRecord& record) -> std::optional<Note> {
            const auto id = parseUuid(record.name);
            const CloudValue textValue = record.fields.value(QStringLiteral("text"));
            const CloudValue modifiedValue = record.fields.value(QStringLiteral("modifiedAt"));
            const auto* text = std::get_if<QString>(&textValue);
            const auto* modifiedAt = std::get_if<Timestamp>(&modifiedValue);
            if (!id || !text || !modifiedAt)
                return std::nullopt;
            return Note{*id, *text, *modifiedAt};
        },
        [](const Note& note) { return note.text; },
    };
}

QStringList texts(NoteStore& notes)
{
    QStringList result;
    for (const Note& note : notes.records().records())
        result.append(note.text);
    result.sort();
    return result;
}

} // namespace

NoteSyncDevice::NoteSyncDevice(const QString& name, CloudSyncEngine::DatabaseOpener opener)
    : SyncTestDevice(name, std::move(opener))
    , notes(folder + QStringLiteral("/support"))
{
    engine.addKind(std::make_unique<StoreSyncedKind<Note>>(notes, notes.records(), noteCloudMapping()));
}

void expectNotesTravelBetweenTwoDevices(const QString& uri, const QString& password)
{
    const auto opener = [password](const QString& server, const QString&) { return openCloudDatabase(server, password); };
    NoteSyncDevice a(QStringLiteral("notes-a"), opener);
    NoteSyncDevice b(QStringLiteral("notes-b"), opener);
    a.engine.setServer(uri);
    b.engine.setServer(uri);

    const Note kept = newNote(QStringLiteral("サビは裏拍から"));
    const Note dropped = newNote(QStringLiteral("ブリッジ"));
    a.notes.records().replaceRecords({kept, dropped});
    a.addReferencedTrack(QStringLiteral("曲"));
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();
    b.sync();
    ASSERT_EQ(b.engine.state(), CloudSyncEngine::State::idle) << b.engine.stateMessage().toStdString();
    EXPECT_EQ(texts(b.notes), texts(a.notes));
    EXPECT_EQ(b.titles(), QStringList{QStringLiteral("曲")});

    b.notes.records().update([&](RecordStore<Note>::Set& state) {
        Note* note = recordWithId(state.records, kept.id);
        note->text = QStringLiteral("サビは表拍から");
        note->modifiedAt = Timestamp::now();
        state.records.removeIf([&](const Note& note) { return note.id == dropped.id; });
        state.deletedIDs.insert(dropped.id);
        return RecordStore<Note>::Save::both;
    });
    b.sync();
    ASSERT_EQ(b.engine.state(), CloudSyncEngine::State::idle) << b.engine.stateMessage().toStdString();
    EXPECT_TRUE(b.notes.records().deletedIDs().isEmpty()) << "a pushed deletion is forgotten";
    a.sync();
    ASSERT_EQ(a.engine.state(), CloudSyncEngine::State::idle) << a.engine.stateMessage().toStdString();
    EXPECT_EQ(texts(a.notes), QStringList{QStringLiteral("サビは表拍から")});
    EXPECT_FALSE(a.notes.records().find(dropped.id));
}

} // namespace karvel::test
