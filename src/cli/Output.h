#pragma once

#include <QString>

namespace karvel::cli {

void printLine(const QString& text);
void printBytes(const QByteArray& bytes);
// "karvel-cli: " and the text, on standard error.
void printError(const QString& text);

} // namespace karvel::cli
