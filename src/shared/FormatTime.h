#pragma once

#include <QString>

namespace karvel {

// "m:ss" with whole minutes and no hours field, truncated toward zero; "--:--" for a
// negative or non-finite value.
QString formatTime(double seconds);

} // namespace karvel
