#pragma once

#include <QFuture>
#include <QString>

namespace karvel {

// Cuts the A-B section out of the loaded source into a new temporary file, off the main
// thread. The future carries the file's path, or the karvel::Error that stopped it.
class SectionExporter {
public:
    virtual ~SectionExporter() = default;
    virtual QFuture<QString> exportSection(double start, double end) = 0;
};

} // namespace karvel
