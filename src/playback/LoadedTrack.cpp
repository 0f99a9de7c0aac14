#include "playback/LoadedTrack.h"

#include "playback/PlaybackTypes.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <new>

namespace karvel::playback {

namespace {

void requirePlayableLength(media::FrameCount frames)
{
    // An empty file is reported the same way as an over-long one.
    if (frames < 1 || frames > kLongestTrackFrames)
        throw PlaybackEngineError(PlaybackEngineError::Case::fileTooLong);
}

// One channel at a time, so at most one converted channel exists beside the original track.
void convertRate(media::AudioBuffer& buffer, double targetRate)
{
    for (auto& channel : buffer.channels) {
        media::AudioBuffer single{buffer.sampleRate, {}};
        single.channels.push_back(std::move(channel));
        media::AudioBuffer converted = media::resample(single, targetRate);
        single.channels.clear();
        channel = std::move(converted.channels.front());
    }
    buffer.sampleRate = targetRate;
    size_t shortest = buffer.channels.front().size();
    for (const auto& channel : buffer.channels)
        shortest = std::min(shortest, channel.size());
    for (auto& channel : buffer.channels)
        channel.resize(shortest);
}

// The media services refuse a stream without frames as unreadable; the player reports such a
// file as it reports an over-long one, so it has to tell the two apart.
bool isAudioWithoutFrames(const QString& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return false;
    bool empty = false;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream >= 0) {
            empty = true;
            AVPacket* packet = av_packet_alloc();
            while (packet && empty && av_read_frame(format, packet) >= 0) {
                empty = !(packet->stream_index == stream && packet->size > 0);
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
        }
    }
    avformat_close_input(&format);
    return empty;
}

media::AudioBuffer decodeWhole(const QString& path, const AudioDecoder& decode, const media::ProgressCallback& progress)
{
    try {
        return decode(path, progress);
    } catch (const Error&) {
        if (isAudioWithoutFrames(path))
            return {};
        throw;
    }
}

} // namespace

LoadedTrack loadTrack(const QString& path, const PlayableRate& playableRate, const AudioDecoder& decode,
                      const media::ProgressCallback& progress)
{
    try {
        media::AudioBuffer decoded = decodeWhole(path, decode, progress);
        requirePlayableLength(decoded.frameCount());
        const double rate = playableRate(decoded.sampleRate);
        if (decoded.sampleRate != rate) {
            convertRate(decoded, rate);
            requirePlayableLength(decoded.frameCount());
        }
        auto source = std::make_shared<dsp::SourceAudio>();
        source->sampleRate = decoded.sampleRate;
        source->channels = std::move(decoded.channels);
        LoadedTrack track;
        track.summary = std::make_shared<dsp::PeakSummary>(source);
        track.stretchers = std::make_shared<dsp::StretcherPool>(rate, source->graphChannelCount());
        track.source = std::move(source);
        return track;
    } catch (const std::bad_alloc&) {
        throw PlaybackEngineError(PlaybackEngineError::Case::bufferAllocationFailed);
    }
}

} // namespace karvel::playback
