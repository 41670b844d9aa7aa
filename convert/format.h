// The operations every palette format supplies to the pass. Internal to the library.
#pragma once

#include "convert/pass.h"
#include "convert/replacement_file.h"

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

// A writer whose bytes go into a ReplacementFile, put in place of the destination by close().
class ReplacingWriter : public PaletteWriter {
public:
    ReplacingWriter(const std::filesystem::path& path, const PassOptions& options)
        : m_file(path, options) {}
    void close() final { m_file.commit(); }

protected:
    void write(std::string_view bytes) { m_file.write(bytes); }

private:
    ReplacementFile m_file;
};

struct PaletteFormat {
    FormatTag tag;
    std::unique_ptr<PaletteReader> (*openSource)(const std::filesystem::path&);
    // With `syncFolder` off, the destination's folder is left for the caller to sync.
    std::unique_ptr<PaletteWriter> (*openDestination)(const std::filesystem::path&,
                                                      const PassOptions& options);
};

// The format `tag` whose source is read by Reader and whose destination is written by Writer;
// both are constructed from the file's path (the writer also from the pass's options).
template <typename Reader, typename Writer> PaletteFormat makePaletteFormat(FormatTag tag) {
    return {tag,
            [](const std::filesystem::path& path) -> std::unique_ptr<PaletteReader> {
                return std::make_unique<Reader>(path);
            },
            [](const std::filesystem::path& path,
               const PassOptions& options) -> std::unique_ptr<PaletteWriter> {
                return std::make_unique<Writer>(path, options);
            }};
}

extern const PaletteFormat rawFormat;
extern const PaletteFormat jascFormat;
extern const PaletteFormat riffFormat;

} // namespace tintmill
