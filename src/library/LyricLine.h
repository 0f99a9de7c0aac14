#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace karvel {

// One timed line of LRC lyrics. The id is new for every parse; it is only the row
// identity used for highlighting and scrolling.
struct LyricLine {
    QUuid id;
    double time = 0;
    QString text;
};

// Never fails: lines without a usable time tag or without text are dropped. Sorted by
// time, keeping file order between equal times.
QList<LyricLine> parseLRC(const QString& text);

// The minutes:seconds value of one tag's inner text, or nullopt when it is not a time.
std::optional<double> parseTimeTag(const QString& inner);

// The last line whose time has been reached; nullopt before the first line.
std::optional<QUuid> currentLineID(const QList<LyricLine>& lines, double time);

} // namespace karvel
