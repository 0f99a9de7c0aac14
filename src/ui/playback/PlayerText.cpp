#include "ui/playback/PlayerText.h"

#include "shared/FormatTime.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace karvel {

QString speedText(double rate)
{
    return QString::asprintf("%.0f%%", rate * 100);
}

QString pitchText(double semitones)
{
    // To the hundredth: tuning to A440 or a drag of the slider leaves a fraction of a semitone.
    QString text = QString::asprintf("%+.2f", semitones);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A value just below zero rounds to "-0", which reads as a different setting from "+0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("+0");
    return text + QStringLiteral("半音");
}

QString speedChipText(double value)
{
    const double rounded = std::round(value * 100) / 100;
    return QLocale().toString(rounded, 'f', QLocale::FloatingPointShortest) + QLatin1Char('x');
}

double eqGainForPointer(double y, double trackHeight, double range)
{
    if (trackHeight <= 0)
        return 0;
    const double half = trackHeight / 2;
    return std::clamp((half - y) / half * range, -range, range);
}

QString PlayerText::time(double seconds) const
{
    return formatTime(seconds);
}

} // namespace karvel
