#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace karvel {

// A date as screens and generated titles show it: the locale's abbreviated style, without the
// weekday and with the month's short name ("2026年12月14日", "Dec 14, 2026", "14 Dec 2026").
QString abbreviatedDate(const QDate& date, const QLocale& locale = QLocale());

// A time in the locale's short style, to the minute ("22:08", "10:08 PM").
QString shortenedTime(const QTime& time, const QLocale& locale = QLocale());

// Both, date first, with a space between.
QString abbreviatedDateTime(const QDateTime& when, const QLocale& locale = QLocale());

} // namespace karvel
