#include "shared/DateText.h"

#include <QRegularExpression>

namespace karvel {

QString abbreviatedDate(const QDate& date, const QLocale& locale)
{
    // Qt has no medium date style: the long one is that style with the weekday and the full
    // month name, which the abbreviated style leaves out and shortens.
    static const QRegularExpression leadingWeekday(QStringLiteral("^dddd[,،]?\\s*"));
    static const QRegularExpression otherWeekday(QStringLiteral("[,،]?\\s*dddd"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(leadingWeekday);
    format.remove(otherWeekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format.trimmed());
}

QString shortenedTime(const QTime& time, const QLocale& locale)
{
    // Some locales' short style still shows seconds ("HH:mm:ss").
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(time, format);
}

QString abbreviatedDateTime(const QDateTime& when, const QLocale& locale)
{
    return abbreviatedDate(when.date(), locale) + QLatin1Char(' ') + shortenedTime(when.time(), locale);
}

} // namespace karvel
