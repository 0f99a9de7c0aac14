#pragma once

#include <QString>
#include <QStringList>

namespace karvel::cli {

void printLine(const QString& text);
void printBytes(const QByteArray& bytes);
// One row of tab-separated fields, each through escapeControls.
void printRow(const QStringList& fields);
// "karvel-cli: " and the text, on standard error; control characters but line breaks and tabs
// are written as \xHH.
void printError(const QString& text);

// Control characters written as \t, \n, \r or \xHH, and a backslash doubled: a name taken from
// tags or a server can then neither drive the terminal nor split a row or a column.
QString escapeControls(const QString& text);

} // namespace karvel::cli
