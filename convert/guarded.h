// The one way out of a conversion for whatever a hostile file or a failing system throws.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "tintmill/file_error.h"
#include "tintmill/types.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace tintmill {

// Runs `run`, letting only a ConversionError leave: running out of memory or a system error
// becomes one that names `source`.
template <typename Run> auto guarded(const std::filesystem::path& source, Run run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        throw ConversionError("not enough memory to convert " + displayName(source));
    } catch (const std::system_error& error) {
        throw ConversionError("cannot convert " + displayName(source) + ": " +
                              error.code().message());
    }
}

} // namespace tintmill
