/*
 * Turns the tests' Note records to and from JSON and bundles that into a RecordFormat with the
 * stem notes. A RecordStore uses the bundle to name, write and read its files. The encoder and
 * decoders stay local, so callers reach them only through noteRecordFormat.
 */
#include "NoteRecord.h"

#include "shared/Uuid.h"

namespace karvel::test {

namespace {

json::Ordered encodeNote(const Note& note)
{
    json::Ordered object = json::Ordered::object();
    // The id is stored as uuid text and modifiedAt as reference seconds, under the same keys
    // decodeNote requires back.
    object["id"] = json::utf8(uuidText(note.id));
    object["text"] = json::utf8(note.text);
    object["modifiedAt"] = json::number(note.modifiedAt.referenceSeconds);
    return object;
}

Note decodeNote(const json::Value& object)
{
    return {json::requireUuid(object, "id"), json::requireString(object, "text"),
            Timestamp{json::requireNumber(object, "modifiedAt")}};
}

QList<Note> decodeNotes(const QByteArray& bytes)
{
    // decodeArray applies decodeNote to each element of the array in the bytes.
    return json::decodeArray(bytes, decodeNote);
}

} // namespace

Note newNote(const QString& text)
{
    // Each note gets a fresh id and the current time.
    return {makeUuid(), text, Timestamp::now()};
}

RecordFormat<Note> noteRecordFormat()
{
    return {QStringLiteral("notes"), encodeNote, decodeNotes};
}

} // namespace karvel::test
