#pragma once

#include "media/MediaServices.h"
#include "shared/Error.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace karvel {

// Encodes captured blocks on a thread of its own, so that the capture side only hands a block
// over and never waits for the encoder.
class RecordingEncoder {
public:
    RecordingEncoder(std::unique_ptr<media::RecordingWriter> writer, int channelCount);
    // Abandons the file unless `finish` ran.
    ~RecordingEncoder();
    RecordingEncoder(const RecordingEncoder&) = delete;
    RecordingEncoder& operator=(const RecordingEncoder&) = delete;

    // Capture thread: interleaved float samples.
    void push(std::vector<float> block);
    // Main thread: encodes what is queued and closes the file. Throws the first failure of the
    // encoder, and then the file is gone.
    void finish();

private:
    void run();
    void stopThread(bool complete);

    std::unique_ptr<media::RecordingWriter> m_writer;
    int m_channelCount;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::vector<float>> m_queue;
    bool m_ending = false;
    bool m_complete = false;
    std::optional<Error> m_failure;
    std::thread m_thread;
};

} // namespace karvel
