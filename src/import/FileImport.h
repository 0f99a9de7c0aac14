#pragma once

#include "import/ImportQueue.h"
#include "library/Track.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace karvel {

// Files the user picked as items of an ImportQueue, in the order given: each is probed on the
// worker and added to the library as it is. `firstAdded`, when given, is told the id of the
// first of these files that reaches the library (the player opens on it).
QList<ImportItem> fileImportItems(const QStringList& paths, MediaKind kind,
                                  std::function<void(const QString& trackID)> firstAdded = {});

} // namespace karvel
