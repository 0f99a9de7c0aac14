/*
 * Converts a request's track ids between UUIDs and text for QML, and hashes all three fields,
 * matching the defaulted equality.
 */
#include "ui/playback/PlaybackRequest.h"

#include "shared/Uuid.h"

#include <QHashFunctions>

namespace karvel {

QStringList PlaybackRequest::trackIDTexts() const
{
    QStringList texts;
    for (const QUuid& id : trackIDs)
        texts.append(uuidText(id));
    return texts;
}

PlaybackRequest PlaybackRequest::fromTexts(const QStringList& ids, int startIndex)
{
    PlaybackRequest request;
    request.startIndex = startIndex;
    for (const QString& text : ids) {
        // startIndex is kept as given even when texts before it are dropped, so positions can
        // shift.
        if (const std::optional<QUuid> id = parseUuid(text))
            request.trackIDs.append(*id);
    }
    return request;
}

size_t qHash(const PlaybackRequest& request, size_t seed)
{
    return qHashMulti(seed, request.trackIDs, request.startIndex, request.autoplay);
}

} // namespace karvel
