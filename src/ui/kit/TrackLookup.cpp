/*
 * Maps between QML's id text and QUuid, with empty text and the null id standing for each other,
 * and looks up tracks only when a library is set.
 */
#include "ui/kit/TrackLookup.h"

#include "shared/Uuid.h"

namespace karvel {

QUuid idFromText(const QString& text)
{
    return parseUuid(text).value_or(QUuid());
}

QString textFromID(const QUuid& id)
{
    return id.isNull() ? QString() : uuidText(id);
}

std::optional<Track> findTrack(const Library* library, const QUuid& id)
{
    return library ? library->track(id) : std::nullopt;
}

} // namespace karvel
