#pragma once

#include <QStringList>

namespace karvel::cli {

int runCollectionCommand(const QStringList& words);
int runRecordCommand(const QStringList& words);

} // namespace karvel::cli
