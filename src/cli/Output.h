#pragma once

#include <QString>

namespace karvel::cli {

void printLine(const QString& text);
void printBytes(const QByteArray& bytes);

} // namespace karvel::cli
