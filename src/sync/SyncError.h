#pragma once

#include "shared/Error.h"

namespace karvel {

// A sync failure, carrying the whole text the user sees.
class SyncError : public Error {
public:
    using Error::Error;
};

} // namespace karvel
