#pragma once

#include <chromaprint.h>

namespace karvel::analysis {

// Chromaprint's functions, from the library opened when a fingerprint is first made or read:
// Debian's libchromaprint links FFmpeg, which the application loads only on first use.
struct ChromaprintLibrary {
    decltype(&chromaprint_new) create;
    decltype(&chromaprint_free) destroy;
    decltype(&chromaprint_get_item_duration_ms) itemDurationMs;
    decltype(&chromaprint_start) start;
    decltype(&chromaprint_feed) feed;
    decltype(&chromaprint_finish) finish;
    decltype(&chromaprint_get_raw_fingerprint) rawFingerprint;
    decltype(&chromaprint_encode_fingerprint) encode;
    decltype(&chromaprint_decode_fingerprint) decode;
    decltype(&chromaprint_dealloc) dealloc;
};

// Throws karvel::Error when the library or one of its functions is missing.
const ChromaprintLibrary& chromaprint();

} // namespace karvel::analysis
