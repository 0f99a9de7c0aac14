#include "analysis/MusicalKey.h"

namespace karvel::analysis {

namespace {

// The names with the fewest accidentals in their key signature; F# major and Eb minor tie with
// Gb major and D# minor and take the spelling met more often.
const char* const majorTonics[12] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
const char* const minorTonics[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};

} // namespace

QString tonicName(const MusicalKey& key)
{
    const int pitchClass = ((key.tonic % 12) + 12) % 12;
    return QString::fromLatin1(key.mode == KeyMode::major ? majorTonics[pitchClass] : minorTonics[pitchClass]);
}

QString modeName(KeyMode mode)
{
    return mode == KeyMode::major ? QStringLiteral("major") : QStringLiteral("minor");
}

} // namespace karvel::analysis
