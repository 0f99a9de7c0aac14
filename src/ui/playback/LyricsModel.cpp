/*
 * Keeps the parsed lyric lines and the playback position, and derives which row is being sung.
 * Text and time each recompute the row after their own change notice, and currentIndexChanged
 * fires only when the row actually moves.
 */
#include "ui/playback/LyricsModel.h"

namespace karvel {

void LyricsModel::setLrc(const QString& lrc)
{
    // The same text returns early. That skips the reparse and leaves existing rows untouched.
    if (lrc == m_lrc)
        return;
    m_lrc = lrc;
    m_lines = parseLRC(lrc);
    emit linesChanged();
    // Runs after linesChanged so that views already hold the new rows when the index moves.
    updateCurrentIndex();
}

void LyricsModel::setCurrentTime(double seconds)
{
    if (seconds == m_currentTime)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
    updateCurrentIndex();
}

QStringList LyricsModel::texts() const
{
    QStringList result;
    for (const LyricLine& line : m_lines)
        result.append(line.text);
    return result;
}

QList<double> LyricsModel::starts() const
{
    QList<double> result;
    for (const LyricLine& line : m_lines)
        result.append(line.time);
    return result;
}

void LyricsModel::updateCurrentIndex()
{
    int index = -1;
    // With no current line id, the index stays -1.
    if (const std::optional<QUuid> id = currentLineID(m_lines, m_currentTime)) {
        for (int i = 0; i < m_lines.size(); ++i) {
            // The loop does not break, so if ids repeat, the last matching row is the one taken.
            if (m_lines[i].id == *id)
                index = i;
        }
    }
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentIndexChanged();
}

} // namespace karvel
