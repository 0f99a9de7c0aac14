#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace karvel::analysis {

// What recognises a recording in another file of it (another format, bit rate or encoder):
// Chromaprint's frames of its first two minutes, about 124 ms apart, and the onset envelope of its
// first 20 seconds, fine enough to place the two files against each other to the millisecond.
struct Fingerprint {
    std::vector<std::uint32_t> frames;
    // Onset strength every envelopeHopSeconds, 0...255.
    std::vector<std::uint8_t> envelope;

    bool operator==(const Fingerprint&) const = default;
};

constexpr double fingerprintedSeconds = 120;
constexpr double envelopeSeconds = 20;

// The fingerprint of mono samples at analysisRate. Empty for silence or under a second of sound.
Fingerprint fingerprintSamples(const std::vector<float>& mono);
// Decodes the first two minutes of the file (the caller's thread: a slow call). Throws
// karvel::Error naming the file when it cannot be read or holds too little sound to recognise.
Fingerprint fingerprintFile(const QString& path);

// The stored text: Chromaprint's compressed base64 form and the envelope in base64, so a
// fingerprint of a five-minute song takes a few kilobytes.
QString fingerprintText(const Fingerprint& fingerprint);
// nullopt for text that is not a fingerprint.
std::optional<Fingerprint> fingerprintFromText(const QString& text);

// Where two fingerprints hold the same recording: how much later it starts in the second file,
// in seconds (negative when earlier). A time in the first file plus the offset is the same sound in
// the second one.
struct RecordingMatch {
    double offsetSeconds = 0;
    // The share of differing fingerprint bits where the two line up best, 0...1.
    double bitErrorRate = 0;
};

// Recordings shorter than 15 seconds never match.
std::optional<RecordingMatch> matchRecordings(const Fingerprint& first, const Fingerprint& second);

} // namespace karvel::analysis
