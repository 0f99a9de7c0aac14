#pragma once

#include <cstddef>
#include <vector>

namespace karvel::media {

// Gives `channel` room for `frames` samples without touching the new memory, and asks the kernel
// to back it with huge pages: a whole song is hundreds of megabytes, and faulting it in 4 KB pages
// costs more than decoding it.
void reserveSamples(std::vector<float>& channel, std::size_t frames);

} // namespace karvel::media
