/*
 * Backs SampleMapping with mmap: either anonymous private memory without swap reservation, or a
 * shared mapping of a file that has no name, with its disk space reserved by posix_fallocate.
 * Sizes round up to whole pages, and channels lie one after another, each m_frames long.
 * `prefetch` and `release` clamp a frame range, take each channel's slice of it, and pass
 * page-aligned spans to madvise, whose results they do not check. `removeLeftovers` deletes files
 * carrying the mkostemp prefix.
 */
#include "playback/dsp/SampleMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>

namespace karvel::dsp {

namespace {

constexpr char kLeftoverPrefix[] = "samples-";

std::size_t pageSize()
{
    // The page size is queried once, on the first call.
    static const auto size = std::size_t(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t mappedBytes(int channels, std::size_t frames)
{
    // Zero channels or frames count as one, so the mapping is never empty. For example, 2 channels
    // × 1000 frames × 4 bytes is 8000 bytes, which becomes 8192 with 4096-byte pages.
    const std::size_t bytes = std::size_t(std::max(channels, 1)) * std::max<std::size_t>(frames, 1) * sizeof(float);
    return (bytes + pageSize() - 1) / pageSize() * pageSize();
}

// An unnamed file where the folder's file system allows one; otherwise a named one, unnamed at once.
int openUnnamedFile(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // O_TMPFILE creates a file with no name in the folder. Where the file system refuses it, the
    // fallback below is used.
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0)
        return unnamed;
    std::string pattern = folder + "/" + kLeftoverPrefix + "XXXXXX";
    // mkostemp fills in the XXXXXX. unlink then removes the name, while the open descriptor keeps
    // the file alive until it is closed.
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(pattern.c_str());
    return named;
}

} // namespace

SampleMapping::SampleMapping(float* samples, std::size_t bytes, int channels, std::size_t frames, int file)
    : m_samples(samples), m_bytes(bytes), m_channels(channels), m_frames(frames), m_file(file)
{
}

std::unique_ptr<SampleMapping> SampleMapping::inMemory(int channels, std::size_t frames)
{
    const std::size_t bytes = mappedBytes(channels, frames);
    // MAP_NORESERVE reserves no swap up front; pages take memory only once they are touched.
    void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(room, bytes, MADV_HUGEPAGE); // only a hint
    return std::unique_ptr<SampleMapping>(new SampleMapping(static_cast<float*>(room), bytes, channels, frames, -1));
}

std::unique_ptr<SampleMapping> SampleMapping::inFile(const std::string& folder, int channels, std::size_t frames)
{
    const std::size_t bytes = mappedBytes(channels, frames);
    const int file = openUnnamedFile(folder);
    if (file < 0)
        throw std::bad_alloc();
    // The disk space is taken now: a write into a mapped page the disk has no room for would kill
    // the program instead of failing.
    if (::posix_fallocate(file, 0, off_t(bytes)) != 0) {
        ::close(file);
        throw std::bad_alloc();
    }
    // The mapping is shared, so written pages go back to the file. This is why `release` can drop
    // them and a later read can fetch them again.
    void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (room == MAP_FAILED) {
        ::close(file);
        throw std::bad_alloc();
    }
    return std::unique_ptr<SampleMapping>(new SampleMapping(static_cast<float*>(room), bytes, channels, frames, file));
}

SampleMapping::~SampleMapping()
{
    ::munmap(m_samples, m_bytes);
    if (m_file >= 0)
        ::close(m_file);
}

template <typename Advice>
void SampleMapping::forEachChannelRange(std::size_t first, std::size_t count, Advice advice) const
{
    // The range is clamped to the track. For example, with 100 frames, first 90 and count 50 give
    // 10 frames; a first frame past the end gives nothing.
    first = std::min(first, m_frames);
    count = std::min(count, m_frames - first);
    if (count == 0)
        return;
    for (int c = 0; c < m_channels; ++c) {
        const auto begin = reinterpret_cast<std::uintptr_t>(channel(c) + first);
        const auto end = reinterpret_cast<std::uintptr_t>(channel(c) + first + count);
        advice(begin, end);
    }
}

void SampleMapping::prefetch(std::size_t first, std::size_t count) const
{
    const std::uintptr_t page = pageSize();
    forEachChannelRange(first, count, [page](std::uintptr_t begin, std::uintptr_t end) {
        // madvise needs a page-aligned start, so `begin` is rounded down. The length is measured
        // from that rounded start, so the partial last page is included.
        const std::uintptr_t from = begin & ~(page - 1);
        // Populating for writing also covers pages not written yet, so a decoder never waits either.
        ::madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
    });
}

void SampleMapping::release(std::size_t first, std::size_t count) const
{
    if (!isFileBacked())
        return;
    const std::uintptr_t page = pageSize();
    forEachChannelRange(first, count, [page](std::uintptr_t begin, std::uintptr_t end) {
        // Only pages wholly inside: a neighbour's samples may share the edge pages.
        const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t to = end & ~(page - 1);
        if (to > from)
            ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    });
}

void SampleMapping::removeLeftovers(const std::string& folder)
{
    std::error_code error;
    // Because the error_code overloads are used, a missing or unreadable folder ends the loop
    // without throwing, and failed removals are ignored.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with(kLeftoverPrefix))
            std::filesystem::remove(entry.path(), error);
    }
}

} // namespace karvel::dsp
