/*
 * Writes command output as UTF-8 straight to the C standard streams. Lines and raw bytes go to
 * standard output, errors to standard error. Fields taken from tags, files or servers pass through
 * control-character escaping first. printRow joins escaped fields with real tabs, so a tab inside
 * a field can never start a new column.
 */
#include "cli/Output.h"

#include <cstdio>

namespace karvel::cli {

namespace {

QString hexEscape(QChar c)
{
    // The code is padded to two hex digits: ESC (U+001B) becomes "\x1b". Only the Other_Control
    // category reaches this function, and those code points are all below 0x100, so two digits
    // always suffice.
    return QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
}

} // namespace

void printLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The text is encoded before writing, and the newline is added afterwards, so callers pass
    // text without one.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void printBytes(const QByteArray& bytes)
{
    // The bytes, such as encoded JSON, are written as they are; only the closing newline is added.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void printRow(const QStringList& fields)
{
    QStringList escaped;
    for (const QString& field : fields)
        escaped.append(escapeControls(field));
    printLine(escaped.join(QLatin1Char('\t')));
}

void printError(const QString& text)
{
    // An error may quote a server or a file: its line breaks stay, its other controls cannot act.
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text)
        shown += c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t') ? hexEscape(c) : QString(c);
    const QByteArray bytes = QStringLiteral("karvel-cli: %1\n").arg(shown).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

QString escapeControls(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is doubled first, so the output can be read back without ambiguity: a real
        // tab shows as "\t", while the two characters backslash-t in the input show as "\\t".
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            escaped += hexEscape(c);
        else
            escaped += c;
    }
    return escaped;
}

} // namespace karvel::cli
