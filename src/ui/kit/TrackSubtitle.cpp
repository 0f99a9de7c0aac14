/*
 * Builds a track card's subtitle as a list of single-key maps, each holding either an icon name or
 * a piece of text, for the view to lay out in order.
 */
#include "ui/kit/TrackSubtitle.h"

#include "shared/FormatTime.h"

#include <QVariantMap>

namespace karvel {

namespace {

QVariantMap image(const QString& name)
{
    return {{QStringLiteral("systemImage"), name}};
}

QVariantMap text(const QString& value)
{
    return {{QStringLiteral("text"), value}};
}

} // namespace

QVariantList trackSubtitleParts(const Track& track)
{
    QVariantList parts;
    // A video gets a leading icon. The duration text is always added, an empty artist adds
    // nothing, and the lyrics icon comes last.
    if (track.kind == MediaKind::video)
        parts.append(image(QStringLiteral("film")));
    parts.append(text(formatTime(track.duration)));
    if (track.artist && !track.artist->isEmpty())
        parts.append(text(QStringLiteral("・") + *track.artist));
    if (track.lyricsLRC)
        parts.append(image(QStringLiteral("text.quote")));
    return parts;
}

} // namespace karvel
