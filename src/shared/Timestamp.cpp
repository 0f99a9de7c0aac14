/*
 * Takes the current time from the system clock, truncated to microseconds, as a reference-epoch
 * Timestamp.
 */
#include "shared/Timestamp.h"

#include <chrono>

namespace karvel {

Timestamp Timestamp::now()
{
    using namespace std::chrono;
    const auto sinceUnix = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    return fromUnixSeconds(double(sinceUnix.count()) / 1e6);
}

} // namespace karvel
