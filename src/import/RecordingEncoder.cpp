/*
 * Moves captured blocks from the capture thread to an encoder thread through a queue guarded by a
 * mutex: push appends a block and wakes the thread, run takes blocks in order and writes them, and
 * stopThread marks the end and joins. After the first failure, the failure is kept, later blocks
 * are dropped unwritten, and finish rethrows it.
 */
#include "import/RecordingEncoder.h"

namespace karvel {

// m_thread is declared last, so every other member is built before the thread begins running
// run().
RecordingEncoder::RecordingEncoder(std::unique_ptr<media::RecordingWriter> writer, int channelCount)
    : m_writer(std::move(writer)), m_channelCount(channelCount), m_thread([this] { run(); })
{
}

RecordingEncoder::~RecordingEncoder()
{
    // Passing false makes run return without calling the writer's finish; resetting the writer
    // then leaves the file unfinished.
    stopThread(false);
}

void RecordingEncoder::push(std::vector<float> block)
{
    {
        const std::lock_guard lock(m_mutex);
        // Blocks pushed once the end has begun are dropped, so nothing is queued for a thread that
        // is ending.
        if (m_ending)
            return;
        m_queue.push_back(std::move(block));
    }
    m_wake.notify_one();
}

void RecordingEncoder::finish()
{
    // Joins before reading m_failure, so by then every queued block has been written or dropped
    // and the writer's finish has run.
    stopThread(true);
    const std::lock_guard lock(m_mutex);
    if (m_failure)
        throw *m_failure;
}

void RecordingEncoder::stopThread(bool complete)
{
    // A second call, such as the destructor after finish, finds the thread already joined and does
    // nothing, so the writer is finished at most once.
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
        m_complete = complete;
    }
    m_wake.notify_one();
    m_thread.join();
    m_writer.reset();
}

// Encoder thread.
void RecordingEncoder::run()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        // The queue is empty here only once m_ending is set, because blocks are always taken
        // first; this makes every queued block be handled before the end.
        if (m_queue.empty()) {
            const bool complete = m_complete && !m_failure;
            lock.unlock();
            if (complete) {
                try {
                    m_writer->finish();
                } catch (const Error& error) {
                    const std::lock_guard failed(m_mutex);
                    m_failure = error;
                }
            }
            return;
        }
        std::vector<float> block = std::move(m_queue.front());
        m_queue.pop_front();
        const bool failed = m_failure.has_value();
        lock.unlock();
        if (failed)
            continue;
        try {
            // The frame count is the number of samples divided by the channel count; for example,
            // 1024 floats in stereo are 512 frames.
            m_writer->write(block.data(), std::int64_t(block.size()) / m_channelCount);
        } catch (const Error& error) {
            const std::lock_guard failedLock(m_mutex);
            m_failure = error;
        }
    }
}

} // namespace karvel
