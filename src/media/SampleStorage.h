#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace karvel::media {

// Gives `channel` room for `frames` samples without touching the new memory, and asks the kernel
// to back it with huge pages: a whole song is hundreds of megabytes, and faulting it in 4 KB pages
// costs more than decoding it.
void reserveSamples(std::vector<float>& channel, std::size_t frames);

// Faults in the reserved room of the channels on a thread of its own while a decoder fills them,
// so that the decoder does not wait on the kernel for each new page (on virtual machines a fresh
// page can cost more than decoding the samples in it). It never changes a sample. Must be
// destroyed (which stops it) before any of the channels reallocates.
class SampleMemoryWarmer {
public:
    explicit SampleMemoryWarmer(const std::vector<std::vector<float>>& channels);
    ~SampleMemoryWarmer();

    // The samples appended to each channel so far: warming keeps a bounded lead over them, so a
    // header that claims too long a stream costs no more than the lead.
    void setFilled(std::size_t samples) { m_filledBytes.store(samples * sizeof(float), std::memory_order_relaxed); }
    SampleMemoryWarmer(const SampleMemoryWarmer&) = delete;
    SampleMemoryWarmer& operator=(const SampleMemoryWarmer&) = delete;

private:
    struct Range {
        char* begin;
        std::size_t bytes;
    };
    void run(const std::vector<Range>& ranges);

    std::atomic<bool> m_stopping{false};
    std::atomic<std::size_t> m_filledBytes{0};
    std::thread m_thread;
};

} // namespace karvel::media
