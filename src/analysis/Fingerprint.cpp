#include "analysis/Fingerprint.h"

#include "analysis/ChromaprintLibrary.h"

#include "analysis/MonoDecode.h"
#include "analysis/SongAnalysis.h"
#include "shared/Error.h"


#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

namespace karvel::analysis {

namespace {

// Onsets are measured over 23 ms windows every 5.8 ms: the correlation of two envelopes then peaks
// sharply enough for its top to be placed to a fraction of a step.
constexpr std::size_t envelopeWindow = 256;
constexpr std::size_t envelopeHop = 64;
constexpr double envelopeHopSeconds = double(envelopeHop) / analysisRate;
// A rise of this many tenfold steps of energy from one step to the next is the strongest onset kept.
constexpr double strongestOnset = 2;
// Below -70 dBFS the energy counts as silence, so the noise an encoder leaves there makes no onsets.
constexpr double silentEnergy = envelopeWindow * 1e-7;

// Fewer frames than this (three seconds) tell too little to keep.
constexpr std::size_t fewestFrames = 24;
// Two fingerprints are compared where they overlap over at least half the shorter one and at least
// 15 seconds: songs of the same key and tempo share stretches of a few bars often enough, but not
// most of their length. Recordings shorter than that are never taken for each other.
constexpr std::size_t shortestOverlap = 121;
// Another encoding of the same recording differs in up to 7 bits of a hundred where it lines up; a
// different song, even of the same tempo, key, chords and instruments, in 25 or more.
constexpr double sameRecordingErrorRate = 0.15;
// Two envelopes are compared over at least two seconds.
constexpr std::size_t shortestEnvelopeOverlap = std::size_t(2 / envelopeHopSeconds);

struct ContextDeleter {
    void operator()(ChromaprintContext* context) const { chromaprint().destroy(context); }
};
using Context = std::unique_ptr<ChromaprintContext, ContextDeleter>;

Context newContext()
{
    Context context(chromaprint().create(CHROMAPRINT_ALGORITHM_DEFAULT));
    if (!context)
        throw Error(QStringLiteral("指紋の計算を始められませんでした。"));
    return context;
}

double frameSeconds()
{
    static const double seconds = [] {
        const Context context = newContext();
        return double(chromaprint().itemDurationMs(context.get())) / 1000.0;
    }();
    return seconds;
}

std::vector<std::uint32_t> chromaprintFrames(const std::vector<float>& mono)
{
    const Context context = newContext();
    if (!chromaprint().start(context.get(), int(analysisRate), 1))
        return {};
    std::vector<std::int16_t> pcm(std::min(mono.size(), std::size_t(fingerprintedSeconds * analysisRate)));
    std::transform(mono.begin(), mono.begin() + std::ptrdiff_t(pcm.size()), pcm.begin(),
                   [](float sample) { return std::int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)); });
    if (!chromaprint().feed(context.get(), pcm.data(), int(pcm.size())) || !chromaprint().finish(context.get()))
        return {};
    std::uint32_t* raw = nullptr;
    int size = 0;
    if (!chromaprint().rawFingerprint(context.get(), &raw, &size))
        return {};
    std::vector<std::uint32_t> frames(raw, raw + size);
    chromaprint().dealloc(raw);
    return frames;
}

std::vector<std::uint8_t> onsetEnvelope(const std::vector<float>& mono)
{
    const std::size_t length = std::min(mono.size(), std::size_t(envelopeSeconds * analysisRate));
    if (length < envelopeWindow)
        return {};
    std::vector<std::uint8_t> envelope;
    envelope.reserve((length - envelopeWindow) / envelopeHop + 1);
    double previous = std::log10(silentEnergy);
    for (std::size_t start = 0; start + envelopeWindow <= length; start += envelopeHop) {
        double energy = 0;
        for (std::size_t i = start; i < start + envelopeWindow; ++i)
            energy += double(mono[i]) * double(mono[i]);
        const double level = std::log10(std::max(energy, silentEnergy));
        const double rise = std::clamp(level - previous, 0.0, strongestOnset);
        envelope.push_back(std::uint8_t(std::lround(rise / strongestOnset * 255)));
        previous = level;
    }
    return envelope;
}

struct Alignment {
    long shift = 0; // second[i + shift] lines up with first[i]
    double errorRate = 1;
};

Alignment bestFrameAlignment(const std::vector<std::uint32_t>& first, const std::vector<std::uint32_t>& second)
{
    const long firstSize = long(first.size());
    const long secondSize = long(second.size());
    const long overlapNeeded = long(std::max(shortestOverlap, std::min(first.size(), second.size()) / 2));
    Alignment best;
    for (long shift = overlapNeeded - firstSize; shift <= secondSize - overlapNeeded; ++shift) {
        const long begin = std::max(0L, -shift);
        const long end = std::min(firstSize, secondSize - shift);
        long errors = 0;
        for (long i = begin; i < end; ++i)
            errors += std::popcount(first[std::size_t(i)] ^ second[std::size_t(i + shift)]);
        const double rate = double(errors) / double(32 * (end - begin));
        if (rate < best.errorRate)
            best = {shift, rate};
    }
    return best;
}

// Pearson's correlation of first[n] with second[n + lag] over their overlap; nullopt when too short.
std::optional<double> envelopeCorrelation(const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& second, long lag)
{
    const long begin = std::max(0L, -lag);
    const long end = std::min(long(first.size()), long(second.size()) - lag);
    if (end - begin < long(shortestEnvelopeOverlap))
        return std::nullopt;
    double sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
    for (long n = begin; n < end; ++n) {
        const double a = first[std::size_t(n)];
        const double b = second[std::size_t(n + lag)];
        sumA += a;
        sumB += b;
        sumAA += a * a;
        sumBB += b * b;
        sumAB += a * b;
    }
    const double count = double(end - begin);
    const double covariance = sumAB - sumA * sumB / count;
    const double spread = std::sqrt((sumAA - sumA * sumA / count) * (sumBB - sumB * sumB / count));
    return spread > 0 ? covariance / spread : 0.0;
}

// The offset to a fraction of an envelope step, searched a frame and a half either side of the
// frames' alignment; nullopt when the envelopes hardly overlap or hold no onsets.
std::optional<double> refinedOffset(const Fingerprint& first, const Fingerprint& second, double coarseSeconds)
{
    const long centre = std::lround(coarseSeconds / envelopeHopSeconds);
    const long reach = std::lround(1.5 * frameSeconds() / envelopeHopSeconds) + 1;
    std::vector<double> correlations;
    long bestIndex = -1;
    for (long lag = centre - reach; lag <= centre + reach; ++lag) {
        const std::optional<double> correlation = envelopeCorrelation(first.envelope, second.envelope, lag);
        correlations.push_back(correlation.value_or(-1));
        if (correlation && *correlation > 0 && (bestIndex < 0 || *correlation > correlations[std::size_t(bestIndex)]))
            bestIndex = long(correlations.size()) - 1;
    }
    if (bestIndex < 0)
        return std::nullopt;
    double fraction = 0;
    if (bestIndex > 0 && bestIndex + 1 < long(correlations.size())) {
        const double before = correlations[std::size_t(bestIndex - 1)];
        const double peak = correlations[std::size_t(bestIndex)];
        const double after = correlations[std::size_t(bestIndex + 1)];
        const double curvature = before - 2 * peak + after;
        if (curvature < 0)
            fraction = std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5);
    }
    return (double(centre - reach + bestIndex) + fraction) * envelopeHopSeconds;
}

QByteArray base64(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

const QString textVersion = QStringLiteral("1");

} // namespace

Fingerprint fingerprintSamples(const std::vector<float>& mono)
{
    if (std::none_of(mono.begin(), mono.end(), [](float sample) { return std::abs(sample) > 0.001f; }))
        return {};
    Fingerprint fingerprint{chromaprintFrames(mono), onsetEnvelope(mono)};
    if (fingerprint.frames.size() < fewestFrames)
        return {};
    return fingerprint;
}

Fingerprint fingerprintFile(const QString& path)
{
    Fingerprint fingerprint = fingerprintSamples(decodeMono(path, analysisRate, fingerprintedSeconds));
    if (fingerprint.frames.empty())
        throw Error(QStringLiteral("「%1」は音が短すぎるか小さすぎるため、曲を見分ける指紋を取れません。").arg(path));
    return fingerprint;
}

QString fingerprintText(const Fingerprint& fingerprint)
{
    if (fingerprint.frames.empty())
        return {};
    char* encoded = nullptr;
    int encodedSize = 0;
    if (!chromaprint().encode(fingerprint.frames.data(), int(fingerprint.frames.size()), CHROMAPRINT_ALGORITHM_DEFAULT,
                                        &encoded, &encodedSize, 1))
        throw Error(QStringLiteral("指紋を文字にできませんでした。"));
    const QString frames = QString::fromLatin1(encoded, encodedSize);
    chromaprint().dealloc(encoded);
    const QByteArray envelope(reinterpret_cast<const char*>(fingerprint.envelope.data()), qsizetype(fingerprint.envelope.size()));
    return textVersion + u'.' + frames + u'.' + QString::fromLatin1(base64(envelope));
}

std::optional<Fingerprint> fingerprintFromText(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3 || parts[0] != textVersion || parts[1].isEmpty())
        return std::nullopt;
    const QByteArray encoded = parts[1].toLatin1();
    std::uint32_t* raw = nullptr;
    int size = 0;
    int algorithm = 0;
    if (!chromaprint().decode(encoded.constData(), int(encoded.size()), &raw, &size, &algorithm, 1))
        return std::nullopt;
    Fingerprint fingerprint;
    fingerprint.frames.assign(raw, raw + size);
    chromaprint().dealloc(raw);
    const QByteArray::FromBase64Result envelope =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!envelope || fingerprint.frames.empty())
        return std::nullopt;
    fingerprint.envelope.assign(envelope.decoded.begin(), envelope.decoded.end());
    return fingerprint;
}

std::optional<RecordingMatch> matchRecordings(const Fingerprint& first, const Fingerprint& second)
{
    if (first.frames.size() < shortestOverlap || second.frames.size() < shortestOverlap)
        return std::nullopt;
    const Alignment alignment = bestFrameAlignment(first.frames, second.frames);
    if (alignment.errorRate > sameRecordingErrorRate)
        return std::nullopt;
    const double coarse = double(alignment.shift) * frameSeconds();
    return RecordingMatch{refinedOffset(first, second, coarse).value_or(coarse), alignment.errorRate};
}

} // namespace karvel::analysis
