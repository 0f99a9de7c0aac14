/*
 * Parses LRC lyrics text into timed lines and finds the line for a playback time. parseLRC splits
 * the text on any Unicode line break and reads the bracket tags at the start of each line with
 * parseTimeTag. It emits one LyricLine per valid tag, carrying the trimmed rest of the line.
 * currentLineID relies on the time order parseLRC produces.
 */
#include "library/LyricLine.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace karvel {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    // The loop runs one index past the end so the last line, which has no break after it, is still
    // taken. Empty pieces, such as the one between "\r" and "\n", are skipped.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text.at(i)))
            continue;
        if (i > start)
            lines.append(text.mid(start, i - start));
        start = i + 1;
    }
    return lines;
}

bool isTrimmedSpace(QChar c)
{
    // Tabs and Unicode space separators are trimmed; other characters stay.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimSpaces(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmedSpace(text.at(first)))
        ++first;
    while (last > first && isTrimmedSpace(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

// Plain decimal numbers only: no spaces, no "inf", "nan" or hexadecimal forms.
std::optional<double> readDecimal(const QString& text)
{
    // "1.5", ".5", "7." and "3e2" match; "1 ", "0x10" and "inf" do not.
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseTimeTag(const QString& inner)
{
    // "01:23.45" gives 83.45 seconds (1 × 60 + 23.45). A tag such as "ar:Name" fails in
    // readDecimal, and a tag with three colon-separated pieces is rejected.
    const QStringList pieces = inner.split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<double> minutes = readDecimal(pieces[0]);
    // A comma is accepted as the decimal separator in the seconds, so "1:05,5" gives 65.5.
    const std::optional<double> seconds = readDecimal(QString(pieces[1]).replace(u',', u'.'));
    if (!minutes || !seconds)
        return std::nullopt;
    // Huge minutes overflow to infinity, which is no time.
    const double time = *minutes * 60 + *seconds;
    if (!std::isfinite(time))
        return std::nullopt;
    return time;
}

QList<LyricLine> parseLRC(const QString& text)
{
    QList<LyricLine> lines;
    for (const QString& line : splitLines(text)) {
        QList<double> times;
        // Tags are walked by index: cutting the rest off after each tag copies the line
        // once per tag.
        qsizetype rest = 0;
        // Only tags at the very start are read, and non-time tags are consumed without adding a
        // time. A "[" with no closing bracket ends the scan and stays in the text. For example,
        // "[00:10][00:20]Hi" gives two lines, at 10 and 20.
        while (rest < line.size() && line.at(rest) == u'[') {
            const qsizetype close = line.indexOf(u']', rest);
            if (close < 0)
                break;
            if (const std::optional<double> time = parseTimeTag(line.sliced(rest + 1, close - rest - 1)))
                times.append(*time);
            rest = close + 1;
        }
        const QString lineText = trimSpaces(line.sliced(rest));
        // Tags without text are dropped here; text without any valid time adds nothing because
        // times is empty.
        if (lineText.isEmpty())
            continue;
        for (double time : times)
            lines.append(LyricLine{QUuid::createUuid(), time, lineText});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const LyricLine& a, const LyricLine& b) { return a.time < b.time; });
    return lines;
}

std::optional<QUuid> currentLineID(const QList<LyricLine>& lines, double time)
{
    // The list is walked from the end, so with lines at 10 s and 20 s, a time of 15 gives the 10 s
    // line.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->time <= time)
            return line->id;
    }
    return std::nullopt;
}

} // namespace karvel
