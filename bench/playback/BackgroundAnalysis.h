#pragma once

#include "import/LibraryAnalysis.h"
#include "library/Library.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace karvel::bench {

// A library of copies of a 5-minute song in `folder`, each waiting to be analysed, with the
// import's background analysis started on them at the priority the application gives it: it stays
// busy for longer than a measurement takes; never busy when the song could not be made.
class BackgroundAnalysis {
public:
    BackgroundAnalysis(const QTemporaryDir& folder, const QString& extension, const QStringList& codecArguments);

    bool isBusy() const { return m_analysis && m_analysis->isBusy(); }

private:
    Library m_library;
    std::unique_ptr<LibraryAnalysis> m_analysis;
};

} // namespace karvel::bench
