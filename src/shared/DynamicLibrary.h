#pragma once

#include <dlfcn.h>

namespace karvel {

// Sets `function` to the library's function of that name; false when it has none. For libraries
// opened with dlopen at first use rather than linked.
template <typename Function>
bool resolveSymbol(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

} // namespace karvel
