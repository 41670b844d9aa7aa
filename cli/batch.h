// A run of tintmill-convert once its command line is read: one source into one destination,
// or a batch of sources into an output folder, and what it tells of each.
#pragma once

#include "cli/console.h"
#include "cli/options.h"
#include "cli/palette_job.h"
#include "cli/progress_line.h"
#include "tintmill/output.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tintmill::cli {

// A source read and converted, its output's bytes ready to be written.
struct Conversion {
    PaletteJob job;
    PaletteJob::Colours colours;
    std::string bytes;
};

// A warning for a DEST whose extension is that of other formats and not of `to` (a GIMP
// palette written to x.pal), naming both; nothing for an extension that no format has.
std::optional<std::string> extensionWarning(const std::filesystem::path& dest, FormatTag to);

class Batch {
public:
    Batch(const Options& options, Console& console)
        : m_options(options), m_console(console), m_progress(console, sourceCount()) {}

    int run();

private:
    // What one source of a batch has to say, held until its output is in place, so that the
    // lines come in the order of the sources whenever the outputs are synced.
    struct Report {
        std::vector<std::string> warnings;
        std::optional<std::string> failure;
        std::optional<Conversion> conversion;
        std::size_t output = 0; // its number in its chunk's outputs, with a conversion
    };

    // Outputs that are made durable together, and what their sources have to say.
    struct Chunk {
        explicit Chunk(Batch& batch)
            : outputs({.syncFolder = false,
                       .warning = [&batch](const std::string& text) { batch.warn(text); }}) {}
        OutputBatch outputs;
        std::vector<Report> reports;
    };

    std::size_t sourceCount() const { return m_options.outputDir ? m_options.paths.size() : 1; }

    // The batch into an output folder.
    void convertIntoFolder(const std::filesystem::path& folder);
    void write(OutputBatch& outputs, const std::filesystem::path& source,
               const std::filesystem::path& dest, Report& report, bool isOwnOutput);
    void tell(Chunk& chunk);

    // One source read and converted, and a conversion on its own.
    void convertOne(const std::filesystem::path& source, const std::filesystem::path& dest);
    std::optional<Conversion> convert(const std::filesystem::path& source,
                                      const std::filesystem::path& dest, Report& report,
                                      std::optional<bool> isOwnOutput = {});

    // What the run tells.
    void converted(const Conversion& conversion);
    void warn(const std::string& message);
    void fail(const std::string& message);

    const Options& m_options;
    Console& m_console;
    Progress m_progress;
    // The first chunk: big enough that a sync covers many outputs, small enough that the
    // next can be converted while it is synced.
    static constexpr std::size_t firstChunkSize = 256;
    std::set<std::filesystem::path> m_foldersWritten;
    std::size_t m_failures = 0;
    std::size_t m_converted = 0;
    std::size_t m_skipped = 0; // sources given again, taken once
    std::size_t m_done = 0;
};

} // namespace tintmill::cli
