/*
 * Turns a second count into minutes and two-digit seconds: 125.9 truncates to 125, giving "2:05".
 */
#include "shared/FormatTime.h"

#include <cmath>

namespace karvel {

QString formatTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("--:--");
    const auto whole = static_cast<long long>(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace karvel
