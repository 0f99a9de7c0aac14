#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace karvel::dsp {

// Room for a long track's planar float samples that costs nothing until written: anonymous memory,
// or for tracks beyond the memory budget an unnamed file in a cache folder, whose pages the kernel
// writes out and reads back as needed. The file has no name, so nothing is left behind even by a crash.
class SampleMapping {
public:
    // Throws std::bad_alloc when the room cannot be mapped.
    static std::unique_ptr<SampleMapping> inMemory(int channels, std::size_t frames);
    // Throws std::bad_alloc when the folder cannot hold the file (its disk space is taken at once) or
    // the room cannot be mapped.
    static std::unique_ptr<SampleMapping> inFile(const std::string& folder, int channels, std::size_t frames);
    ~SampleMapping();
    SampleMapping(const SampleMapping&) = delete;
    SampleMapping& operator=(const SampleMapping&) = delete;

    float* channel(int index) const { return m_samples + std::size_t(index) * m_frames; }
    bool isFileBacked() const { return m_file >= 0; }

    // Not on the audio thread: faults the frames' pages in, so reading them later costs no disk access.
    void prefetch(std::size_t first, std::size_t count) const;
    // Gives back the memory of the frames' whole pages; a file-backed mapping keeps their samples in
    // the file, so they can be read again. Never for anonymous memory (the samples would be lost).
    void release(std::size_t first, std::size_t count) const;

    // Removes sample files a program killed before they were unnamed may have left in `folder`.
    static void removeLeftovers(const std::string& folder);

private:
    SampleMapping(float* samples, std::size_t bytes, int channels, std::size_t frames, int file);
    template <typename Advice>
    void forEachChannelRange(std::size_t first, std::size_t count, Advice advice) const;

    float* m_samples;
    std::size_t m_bytes;
    int m_channels;
    std::size_t m_frames;
    int m_file;
};

} // namespace karvel::dsp
