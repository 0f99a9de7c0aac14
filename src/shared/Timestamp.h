#pragma once

#include <compare>

namespace karvel {

// An absolute time as seconds since 2001-01-01 00:00:00 UTC, the epoch of the stored files.
// Kept as the stored double so that reading and writing a file never changes a value.
struct Timestamp {
    static constexpr double unixOffset = 978307200.0;

    double referenceSeconds = 0;

    static Timestamp now();
    static Timestamp fromUnixSeconds(double seconds) { return {seconds - unixOffset}; }

    double unixSeconds() const { return referenceSeconds + unixOffset; }

    auto operator<=>(const Timestamp&) const = default;
};

} // namespace karvel
