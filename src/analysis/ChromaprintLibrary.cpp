/*
 * Opens the Chromaprint shared library at run time and looks up each function the table holds.
 * chromaprint() builds the table once per process and hands every caller the same one. When the
 * library or any function is missing, every call throws.
 */
#include "analysis/ChromaprintLibrary.h"

#include "shared/DynamicLibrary.h"
#include "shared/Error.h"

#include <QString>

#include <dlfcn.h>

#include <optional>

namespace karvel::analysis {

namespace {

// nullopt when the library cannot be opened or any one of its functions is not found.
std::optional<ChromaprintLibrary> open()
{
    // Never closed: the functions stay in use for the life of the process.
    void* handle = ::dlopen("libchromaprint.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    ChromaprintLibrary library{};
    // The && chain stops at the first name not found and leaves the later pointers unset, but the
    // partial table is then thrown away, never returned.
    const bool complete = resolveSymbol(handle, "chromaprint_new", library.create)
                          && resolveSymbol(handle, "chromaprint_free", library.destroy)
                          && resolveSymbol(handle, "chromaprint_get_item_duration_ms", library.itemDurationMs)
                          && resolveSymbol(handle, "chromaprint_start", library.start)
                          && resolveSymbol(handle, "chromaprint_feed", library.feed)
                          && resolveSymbol(handle, "chromaprint_finish", library.finish)
                          && resolveSymbol(handle, "chromaprint_get_raw_fingerprint", library.rawFingerprint)
                          && resolveSymbol(handle, "chromaprint_encode_fingerprint", library.encode)
                          && resolveSymbol(handle, "chromaprint_decode_fingerprint", library.decode)
                          && resolveSymbol(handle, "chromaprint_dealloc", library.dealloc);
    if (!complete)
        return std::nullopt;
    return library;
}

} // namespace

const ChromaprintLibrary& chromaprint()
{
    // A function-local static, so the library is opened on the first call only, and that
    // initialisation is thread-safe. A failure is kept too, so later calls throw again without
    // retrying.
    static const std::optional<ChromaprintLibrary> library = open();
    if (!library)
        throw Error(QStringLiteral("曲を見分ける指紋のライブラリ（libchromaprint.so.1）を開けませんでした。"));
    return *library;
}

} // namespace karvel::analysis
