#pragma once

#include <QString>

namespace karvel::analysis {

enum class KeyMode { major, minor };

// A key as a tonic pitch class (0 = C ... 11 = B) and a mode.
struct MusicalKey {
    int tonic = 0;
    KeyMode mode = KeyMode::major;

    bool operator==(const MusicalKey&) const = default;
};

// The tonic spelled as the key signature a musician would write: "Eb" major but "C#" minor.
QString tonicName(const MusicalKey& key);
QString modeName(KeyMode mode);

} // namespace karvel::analysis
