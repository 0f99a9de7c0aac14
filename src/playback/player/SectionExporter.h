#pragma once

#include <QString>

#include <functional>

namespace karvel {

// Cuts the A-B section out of the loaded source. The job it hands out holds its own
// reference to the samples, so it may run on a worker thread while playback goes on.
class SectionExporter {
public:
    // Writes the section to a new temporary file and returns its path; throws karvel::Error.
    using Job = std::function<QString()>;

    virtual ~SectionExporter() = default;
    // Main thread. Throws karvel::Error when nothing is loaded.
    virtual Job sectionExport(double start, double end) const = 0;
};

} // namespace karvel
