// The run of a conversion or a batch: one source read and converted into its output's bytes;
// a conversion on its own written at once, or a batch's sources converted in chunks on every
// processor, each chunk committed in the background while the next converts; and the reports.
#include "cli/batch.h"

#include "cli/batch_plan.h"
#include "cli/operations.h"
#include "cli/parallel_work.h"
#include "tintmill/file_error.h"
#include "tintmill/output.h"
#include "tintmill/palette.h"
#include "tintmill/text_paths.h"

#include <algorithm>

namespace tintmill::cli {

namespace fs = std::filesystem;

// A warning for a DEST whose extension is that of other formats and not of `to` (a GIMP
// palette written to x.pal), naming both; nothing for an extension that no format has.
std::optional<std::string> extensionWarning(const fs::path& dest, FormatTag to) {
    const std::string extension = asciiLower(utf8(dest.extension()));
    std::vector<std::string_view> owners;
    for (const FormatTag tag : allFormats()) {
        if (formatInfo(tag).extension == extension)
            owners.push_back(formatInfo(tag).title);
    }
    if (extension.empty() || owners.empty() || extension == formatInfo(to).extension)
        return std::nullopt;
    return displayName(dest) + " is written in the " + std::string(formatInfo(to).title) +
           " format, though " + extension + " is the extension of the " + joined(owners, " and ") +
           (owners.size() == 1 ? " format" : " formats");
}

// A conversion on its own syncs its output at once: there is nothing to sync it with.
void Batch::convertOne(const fs::path& source, const fs::path& dest) {
    // As gzip does: bytes that are no text would only garble a terminal.
    if (const FormatInfo& to = formatInfo(*m_options.to);
        dest == standardStream && to.binary && m_console.outIsTerminal()) {
        fail(std::string("a ") + std::string(to.title) +
             " file is not written to a terminal, which would show its bytes as garbage; name a "
             "DEST file, or send standard output to one (> palette" +
             std::string(to.extension) + ")");
        return;
    }
    Report report;
    std::optional<Conversion> conversion = convert(source, dest, report);
    for (const std::string& warning : report.warnings)
        warn(warning);
    if (!conversion) {
        fail(*report.failure);
        return;
    }
    try {
        if (dest == standardStream) {
            m_console.out(conversion->bytes);
        } else {
            replaceFile(
                dest, conversion->bytes,
                {.syncFolder = false, .warning = [this](const std::string& text) { warn(text); }});
            if (const auto warning = extensionWarning(dest, conversion->job.to))
                warn(*warning);
        }
        converted(*conversion);
    } catch (const ConversionError& error) {
        fail(error.what());
    }
}

// Reads `source` (opened once, for telling its format and for reading it) and makes the
// bytes of `dest`; nothing, with the reason in `report`, when it cannot be converted.
// `isOwnOutput`, when the caller knows it already: whether `dest` is `source`.
std::optional<Conversion> Batch::convert(const fs::path& source, const fs::path& dest,
                                         Report& report, std::optional<bool> isOwnOutput) {
    try {
        const bool fromInput = source == standardStream;
        const bool toOutput = dest == standardStream;
        const PaletteSource input = fromInput
                                        ? standardInput(m_console)
                                        : PaletteSource{.path = source, .bytes = std::nullopt};
        const std::string name = toOutput ? paletteName(source) : utf8(dest.stem());
        // Checked once the format is known, so that a file that is no palette is said to be
        // none first.
        const auto formatKnown = [&](FormatTag, bool mayBeVga) {
            if (mayBeVga)
                report.warnings.push_back(shownName(source) +
                                          " is read as raw, though no value is above 63; if it " +
                                          "is a 6-bit VGA palette, use --from vga");
            std::error_code error;
            if (!m_options.inPlace && !fromInput && !toOutput &&
                (isOwnOutput ? *isOwnOutput : fs::equivalent(source, dest, error)))
                throw ConversionError(displayName(dest) +
                                      " is its own source; add --in-place to replace it");
        };
        ConvertedPalette palette = convertPalette(
            input, m_options.from, *m_options.to,
            {.name = name,
             .cellSize = m_options.cellSize,
             .columns = m_options.columns,
             .formatKnown = formatKnown,
             .edit = paletteEdit(m_options, shownName(source),
                                 [&](const std::string& note) { report.warnings.push_back(note); }),
             .note = [&](const std::string& note) { report.warnings.push_back(note); }});
        return Conversion{
            .job = {.source = source, .from = palette.from, .dest = dest, .to = *m_options.to},
            .colours = {palette.coloursRead, palette.coloursWritten},
            .bytes = std::move(palette.bytes)};
    } catch (const ConversionError& error) {
        report.failure = error.what();
        return std::nullopt;
    }
}

int Batch::run() {
    if (m_options.outputDir)
        convertIntoFolder(pathFromUtf8(*m_options.outputDir));
    else
        convertOne(pathFromUtf8(m_options.paths[0]), pathFromUtf8(m_options.paths[1]));
    // The outputs become durable together, one sync for each folder written into.
    for (const fs::path& folder : m_foldersWritten) {
        try {
            syncFolder(folder);
        } catch (const ConversionError& error) {
            fail(error.what());
        }
    }
    m_progress.clear();
    // A batch on a terminal, or told to be verbose, ends with what became of its files.
    if (m_options.outputDir && (m_console.errIsTerminal() || m_options.verbose))
        m_console.err(std::string(programName) + ": " + std::to_string(sourceCount()) +
                      (sourceCount() == 1 ? " file: " : " files: ") + std::to_string(m_converted) +
                      " converted, " + std::to_string(m_skipped) + " skipped, " +
                      std::to_string(m_failures) + " failed\n");
    return m_failures > 0 ? 1 : 0;
}

void Batch::convertIntoFolder(const fs::path& folder) {
    // Paths are made when needed, so that a batch holds no more of them than its
    // arguments: thousands of sources cost no more than a few words each.
    const auto source = [&](std::size_t i) { return pathFromUtf8(m_options.paths[i]); };
    const auto output = [&](std::size_t i) {
        return folder / outputName(source(i), *m_options.to);
    };
    // Decided before anything is written, so that no output overwrites what another
    // source of the batch still needs.
    const BatchPlan plan = planBatch(m_options.paths.size(), source, output);
    m_skipped = plan.givenTwice.size();
    const std::size_t count = m_options.paths.size();
    // While one chunk is synced and put in place, the next is converted, so that the
    // wait for the disk overlaps the work. A chunk grows while its sync outlasts the
    // conversion of the next, up to what a batch may hold open.
    Chunk chunks[2]{Chunk(*this), Chunk(*this)};
    const std::size_t most = chunks[0].outputs.capacity();
    std::size_t chunkSize = std::min(most, firstChunkSize);
    Background committing;
    Chunk* previous = nullptr;
    for (std::size_t first = 0, next = 0; first < count; next ^= 1) {
        Chunk& chunk = chunks[next];
        chunk.reports.resize(std::min(chunkSize, count - first));
        forEachIndex(chunk.reports.size(), threadsFor(chunk.reports.size()), [&](std::size_t k) {
            const std::size_t i = first + k;
            Report& report = chunk.reports[k];
            if (const auto reason = plan.refused.find(i); reason != plan.refused.end())
                report.failure = reason->second;
            else if (const auto twice = plan.givenTwice.find(i); twice != plan.givenTwice.end())
                report.warnings.push_back(twice->second);
            else
                write(chunk.outputs, source(i), output(i), report, plan.isOwnOutput[i]);
        });
        if (previous) {
            if (committing.wait())
                chunkSize = std::min(2 * chunkSize, most);
            tell(*previous);
        }
        committing.start([&chunk] { chunk.outputs.commit(); });
        previous = &chunk;
        first += chunk.reports.size();
    }
    if (previous) {
        committing.wait();
        tell(*previous);
    }
}

// Converts `source` and writes the output into `outputs`, to be put in place with the
// others; or says in `report` why not. Several threads call it at once.
void Batch::write(OutputBatch& outputs, const fs::path& source, const fs::path& dest,
                  Report& report, bool isOwnOutput) {
    if (!(report.conversion = convert(source, dest, report, isOwnOutput)))
        return;
    try {
        report.output = outputs.add(report.conversion->job.dest, report.conversion->bytes);
        // Only the output's file holds them now.
        report.conversion->bytes.clear();
        report.conversion->bytes.shrink_to_fit();
    } catch (const ConversionError& error) {
        report.conversion.reset();
        report.failure = error.what();
    }
}

// Tells what became of each source of the committed `chunk`, and empties it.
void Batch::tell(Chunk& chunk) {
    for (Report& report : chunk.reports) {
        for (const std::string& warning : report.warnings)
            warn(warning);
        if (report.conversion) {
            try {
                chunk.outputs.report(report.output);
                converted(*report.conversion);
            } catch (const ConversionError& error) {
                fail(error.what());
            }
        } else if (report.failure) {
            fail(*report.failure);
        }
        m_progress.update(++m_done);
    }
    chunk.outputs.clear();
    chunk.reports.clear();
}

// Once `conversion`'s output is in place.
void Batch::converted(const Conversion& conversion) {
    const PaletteJob& job = conversion.job;
    const bool toOutput = job.dest == standardStream;
    ++m_converted;
    if (!toOutput)
        m_foldersWritten.insert(folderOf(job.dest));
    if (m_options.verbose) {
        // Standard output carries the palette itself when it is the destination; and
        // it may be the same terminal as the progress line.
        m_progress.clear();
        if (toOutput)
            m_console.err(job.describe(conversion.colours) + "\n");
        else
            m_console.out(job.describe(conversion.colours) + "\n");
    }
}

void Batch::warn(const std::string& message) {
    m_progress.clear();
    m_console.err(std::string(programName) + ": warning: " + printableText(message) + "\n");
}

// An empty message counts a failure said already, with another source's.
void Batch::fail(const std::string& message) {
    ++m_failures;
    if (message.empty())
        return;
    m_progress.clear();
    m_console.err(std::string(programName) + ": " + printableText(message) + "\n");
}

} // namespace tintmill::cli
