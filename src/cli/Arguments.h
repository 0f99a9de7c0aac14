#pragma once

#include "shared/Error.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace karvel::cli {

// Splits a command's words into positional arguments, options with a value ("--title T")
// and flags ("--json"). Unknown options and missing values are errors.
class Arguments {
public:
    Arguments(const QStringList& words, const QSet<QString>& valueOptions, const QSet<QString>& flags);

    const QStringList& positional() const { return m_positional; }
    QString positional(int index) const { return m_positional.value(index); }
    void requirePositional(int count, const QString& usage) const;
    void requireAtLeast(int count, const QString& usage) const;

    std::optional<QString> value(const QString& option) const;
    QString requireValue(const QString& option) const;
    std::optional<double> number(const QString& option) const;
    bool flag(const QString& flag) const { return m_flags.contains(flag); }

private:
    QStringList m_positional;
    QMap<QString, QString> m_values;
    QSet<QString> m_flags;
};

// The id an argument names; throws karvel::Error for text that is no id.
QUuid requireUuid(const QString& text);

// Every usage problem is reported in the same words.
Error usageError(const QString& usage);

} // namespace karvel::cli
