#pragma once

#include <QString>

#include <limits>
#include <vector>

namespace karvel::analysis {

// Decodes the file mixed to mono at `rate` piece by piece: a long song never stands in memory in
// stereo. Stops after `maxSeconds`. Throws karvel::Error naming the file when it cannot be read.
std::vector<float> decodeMono(const QString& path, double rate, double maxSeconds = std::numeric_limits<double>::infinity());

} // namespace karvel::analysis
