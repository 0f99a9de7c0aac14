#pragma once

#include "library/Library.h"

#include <QList>
#include <QString>

#include <memory>

namespace karvel::test {

// A library in a folder of its own holding `count` audio tracks named "Song 1", ... whose
// bookmarks point at small placeholder files (the fake engine never reads them).
struct QueueLibrary {
    explicit QueueLibrary(int count, double duration = 10);

    QList<QUuid> ids() const;
    QString pathOf(int index) const;

    std::unique_ptr<Library> library;
};

} // namespace karvel::test
