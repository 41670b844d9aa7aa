// The operations every palette format supplies to the pass. Internal to the library.
#pragma once

#include "convert/pass.h"

#include <filesystem>
#include <memory>

namespace tintmill {

class PaletteReader {
public:
    virtual ~PaletteReader() = default;
    virtual void skipHeader() = 0;
    // Reads entry `index` completely (all three colours) or throws.
    virtual PaletteEntry readEntry(int index) = 0;
    virtual void close() = 0;
};

class PaletteWriter {
public:
    virtual ~PaletteWriter() = default;
    virtual void writeHeader() = 0;
    virtual void writeEntry(int index, PaletteEntry entry) = 0;
    // Makes the written palette the destination; without it the destination is left untouched.
    virtual void close() = 0;
};

struct PaletteFormat {
    FormatTag tag;
    std::unique_ptr<PaletteReader> (*openSource)(const std::filesystem::path&);
    std::unique_ptr<PaletteWriter> (*openDestination)(const std::filesystem::path&);
};

extern const PaletteFormat rawFormat;
extern const PaletteFormat jascFormat;
extern const PaletteFormat riffFormat;

} // namespace tintmill
