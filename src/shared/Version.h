#pragma once

#include <QString>

namespace karvel {

// The version this build carries, as the package names it ("0.1.0").
QString karvelVersion();

} // namespace karvel
