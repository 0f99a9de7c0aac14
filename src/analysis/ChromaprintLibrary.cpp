#include "analysis/ChromaprintLibrary.h"

#include "shared/Error.h"

#include <QString>

#include <dlfcn.h>

#include <optional>

namespace karvel::analysis {

namespace {

template <typename Function>
bool resolve(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

std::optional<ChromaprintLibrary> open()
{
    // Never closed: the functions stay in use for the life of the process.
    void* handle = ::dlopen("libchromaprint.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    ChromaprintLibrary library{};
    const bool complete = resolve(handle, "chromaprint_new", library.create)
                          && resolve(handle, "chromaprint_free", library.destroy)
                          && resolve(handle, "chromaprint_get_item_duration_ms", library.itemDurationMs)
                          && resolve(handle, "chromaprint_start", library.start)
                          && resolve(handle, "chromaprint_feed", library.feed)
                          && resolve(handle, "chromaprint_finish", library.finish)
                          && resolve(handle, "chromaprint_get_raw_fingerprint", library.rawFingerprint)
                          && resolve(handle, "chromaprint_encode_fingerprint", library.encode)
                          && resolve(handle, "chromaprint_decode_fingerprint", library.decode)
                          && resolve(handle, "chromaprint_dealloc", library.dealloc);
    if (!complete)
        return std::nullopt;
    return library;
}

} // namespace

const ChromaprintLibrary& chromaprint()
{
    static const std::optional<ChromaprintLibrary> library = open();
    if (!library)
        throw Error(QStringLiteral("曲を見分ける指紋のライブラリ（libchromaprint.so.1）を開けませんでした。"));
    return *library;
}

} // namespace karvel::analysis
