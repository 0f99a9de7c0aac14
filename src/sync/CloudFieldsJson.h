#pragma once

#include "sync/CloudDatabase.h"

#include <QByteArray>

namespace karvel {

// How a server backend stores a record's fields: one JSON object whose values are tagged
// by type ({"s": text}, {"d": number}, {"t": date}, {"l": [texts]}), so a date never reads
// back as a number.
QByteArray encodeCloudFields(const QHash<QString, CloudValue>& fields);
// Throws CloudError for text that is not such an object.
QHash<QString, CloudValue> decodeCloudFields(const QByteArray& text);

// The opaque change token: a version, the zone's identity (a zone made again starts new
// numbers) and the last change number delivered.
struct ChangeTokenContent {
    QByteArray zoneEpoch;
    qint64 change = 0;
};
QByteArray encodeChangeToken(const ChangeTokenContent& content);
// nullopt for bytes that are not a token of this version.
std::optional<ChangeTokenContent> decodeChangeToken(const QByteArray& token);

} // namespace karvel
