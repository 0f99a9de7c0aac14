#include "ui/library/TrackSearch.h"

#include <QRegularExpression>

namespace karvel {

namespace {

// NFKC folds full-width letters and digits and half-width kana onto one form.
QString folded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QString searchableText(const Track& track)
{
    QString text = track.title;
    if (track.artist)
        text += QLatin1Char('\n') + *track.artist;
    // Time and tag brackets go, so "01" finds no song by its timing; untimed lines stay.
    static const QRegularExpression tags(QStringLiteral("\\[[^\\]\\n]*\\]"));
    if (track.lyricsLRC)
        text += QLatin1Char('\n') + QString(*track.lyricsLRC).remove(tags);
    return folded(text);
}

} // namespace

TrackSearch::TrackSearch(const QString& query)
    : m_words(folded(query).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
{
}

bool TrackSearch::matches(const Track& track) const
{
    if (m_words.isEmpty())
        return true;
    const QString text = searchableText(track);
    for (const QString& word : m_words) {
        if (!text.contains(word))
            return false;
    }
    return true;
}

QList<Track> TrackSearch::filter(const QList<Track>& tracks) const
{
    if (m_words.isEmpty())
        return tracks;
    QList<Track> kept;
    for (const Track& track : tracks) {
        if (matches(track))
            kept.append(track);
    }
    return kept;
}

} // namespace karvel
