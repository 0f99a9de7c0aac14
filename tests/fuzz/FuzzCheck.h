#pragma once

#include <cstdio>
#include <cstdlib>

namespace karvel::fuzz {

// A broken property is a crash, which is what a fuzzer reports and a replay fails on.
inline void require(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

} // namespace karvel::fuzz
