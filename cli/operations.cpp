// --show, --merge and --split: sources read into one palette or shown one by one, and a
// palette written as several files; and the --dedupe and --sort that every run applies.
#include "cli/operations.h"

#include "cli/batch.h"
#include "cli/palette_job.h"
#include "cli/show.h"
#include "tintmill/file_error.h"
#include "tintmill/output.h"
#include "tintmill/palette.h"
#include "tintmill/text_paths.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace tintmill::cli {

namespace fs = std::filesystem;

namespace {

// "p.gpl: 3 colours equal to earlier ones are dropped"
std::string droppedNote(const std::string& source, std::size_t dropped) {
    // With a count of 1 the wording turns singular: ("p.gpl", 1) gives "p.gpl: 1 colour equal to
    // an earlier one is dropped".
    return source + ": " + std::to_string(dropped) +
           (dropped == 1 ? " colour equal to an earlier one is dropped"
                         : " colours equal to earlier ones are dropped");
}

// "1 colour", "16 colours".
std::string colourCount(std::size_t count) {
    // Any count other than 1 takes the plural, so 0 gives "0 colours".
    return std::to_string(count) + (count == 1 ? " colour" : " colours");
}

// Piece `number` of a split DEST: "out.gpl" gives "out-1.gpl".
fs::path piecePath(const fs::path& dest, std::size_t number) {
    // The stem and extension split at the last dot, so "a.b.gpl" gives "a.b-1.gpl" and a DEST with
    // no extension gives "out-1". The piece stays in DEST's folder.
    fs::path name = dest.stem();
    name += "-" + std::to_string(number);
    name += dest.extension();
    return dest.parent_path() / name;
}

// One source that was read: its path, the format it was read as (given by --from or detected), and
// its colours with their extras.
struct ReadSource {
    fs::path path;
    FormatTag format;
    Palette palette;
};

// Keeps references to the options and console, so both must outlive the run. Each fail() adds to a
// count that decides the exit status.
class OperationsRun {
public:
    OperationsRun(const Options& options, Console& console)
        : m_options(options), m_console(console) {}

    int run() {
        // Without --merge every path is a source shown on its own. Otherwise merge, split and
        // write take the other branch, as does --show with --merge.
        if (m_options.show && !m_options.merge) {
            // One palette at a time: a run of many sources holds no more than the largest.
            for (const std::string& path : m_options.paths)
                showOne(pathFromUtf8(path));
        } else {
            mergeAndWrite();
        }
        // Warnings never change the status; only a counted failure gives 1.
        return m_failures > 0 ? 1 : 0;
    }

private:
    // Reads `source` as a conversion does, with the same messages; nothing when it fails,
    // which is said.
    std::optional<ReadSource> read(const fs::path& source) {
        try {
            // The stream name reads from the console's standard input; any other path is given
            // with no bytes.
            const PaletteSource input = source == standardStream
                                            ? standardInput(m_console)
                                            : PaletteSource{.path = source, .bytes = std::nullopt};
            OpenedSource opened(input);
            std::optional<FormatTag> from = m_options.from;
            bool mayBeVga = false;
            // --from wins, and detection runs only without it. The assignment inside the condition
            // keeps the detected format. mayBeVga can only be set by detection, so its warning
            // never follows a given --from.
            if (!from && !(from = opened.detectedFormat(&mayBeVga)))
                throw ConversionError(opened.whyNoFormat());
            if (mayBeVga)
                warn(shownName(source) + " is read as raw, though no value is above 63; if it " +
                     "is a 6-bit VGA palette, use --from vga");
            // Notes from reading are warnings, not failures.
            ReadResult read = opened.read(from);
            for (const std::string& note : read.notes)
                warn(note);
            return ReadSource{
                .path = source,
                .format = *from,
                .palette = {.colours = std::move(read.colours), .extras = std::move(read.extras)}};
        } catch (const ConversionError& error) {
            // Only ConversionError becomes a counted failure here; any other exception passes on
            // to the caller.
            fail(error.what());
            return std::nullopt;
        }
    }

    void showOne(const fs::path& source) {
        // The local named read hides the member from its own initializer on, hence this->read.
        std::optional<ReadSource> read = this->read(source);
        if (!read)
            return;
        // A null std::function tests false, so the edit runs only when --dedupe or --sort is
        // given.
        if (const auto edit = paletteEdit(m_options, shownName(source),
                                          [this](const std::string& note) { warn(note); }))
            edit(read->palette);
        show(shownName(source) + " (" + std::string(formatInfo(read->format).name) + ")",
             read->palette);
    }

    void show(const std::string& what, const Palette& palette) {
        // The header reads, for example, "a.gpl (format): 16 colours", then the palette's quoted
        // name when it has one. The whole header passes through printableText, since names come
        // from files.
        std::string header = what + ": " + colourCount(palette.colours.size());
        if (!palette.extras.name.empty())
            header += ", \"" + palette.extras.name + "\"";
        showPalette(m_console, printableText(header), palette, swatchesFor(m_console),
                    m_options.columns);
    }

    // The palette merged from every source (or the one source), deduplicated and sorted,
    // then shown, written to DEST, or split.
    void mergeAndWrite() {
        // Without --show the last path is DEST and is not a source; --show with --merge has no
        // DEST.
        const std::size_t sourceCount = m_options.paths.size() - (m_options.show ? 0 : 1);
        std::vector<std::pair<fs::path, FormatTag>> sources;
        // Called at once. For 1 source it gives its name, for 2 "the palette merged from a and b",
        // for 3 "a, b and c", and for 5 "a, b and 3 other files". It assumes at least one source,
        // since it reads names[0].
        const auto sourceName = [&] {
            if (sourceCount == 1)
                return shownName(pathFromUtf8(m_options.paths[0]));
            std::vector<std::string> names;
            for (std::size_t i = 0; i < sourceCount && i < 3; ++i)
                names.push_back(shownName(pathFromUtf8(m_options.paths[i])));
            std::string text = "the palette merged from " + names[0];
            if (sourceCount > 3)
                return text + ", " + names[1] + " and " + std::to_string(sourceCount - 2) +
                       " other files";
            return text + (sourceCount == 3 ? ", " + names[1] + " and " : " and ") + names.back();
        }();
        Palette merged;
        std::size_t dropped = 0;
        bool complete = true;
        for (std::size_t i = 0; i < sourceCount; ++i) {
            const fs::path path = pathFromUtf8(m_options.paths[i]);
            std::optional<ReadSource> read = this->read(path);
            // read() runs before the flag is tested, so each failing source is still reported.
            // Once one has failed, nothing more is appended.
            if (!read || !complete) {
                complete = false; // the others are still read, to say all that is wrong
                continue;
            }
            sources.emplace_back(path, read->format);
            appendPalette(merged, read->palette);
            // Repeats dropped as they come, so that a merge never holds more than a
            // palette's most colours beside the source just read.
            if (m_options.dedupe)
                dropped += dedupePalette(merged);
            // Tested after dedupe, so repeats never count toward the limit. The sources after this
            // one are not read.
            if (merged.colours.size() > maxPaletteColours) {
                fail(sourceName + " holds more than " + std::to_string(maxPaletteColours) +
                     " colours; at most " + std::to_string(maxPaletteColours) +
                     " can be converted");
                return;
            }
        }
        // A single unread source stops all output. With --show nothing more is said, since there
        // is no DEST.
        if (!complete) {
            if (!m_options.show)
                fail(displayName(pathFromUtf8(m_options.paths.back())) +
                     " is not written: not every SOURCE could be read");
            return;
        }
        if (dropped > 0)
            warn(droppedNote(sourceName, dropped));
        // Sorting comes after the whole merge, so the order spans every source.
        if (m_options.sort)
            sortPalette(merged, *m_options.sort);
        if (m_options.show) {
            std::string what;
            for (const auto& [path, format] : sources)
                what += (what.empty() ? "" : ", ") + shownName(path) + " (" +
                        std::string(formatInfo(format).name) + ")";
            show(what, merged);
            return;
        }
        write(merged, sourceName, sources);
    }

    void write(Palette& palette, const std::string& sourceName,
               const std::vector<std::pair<fs::path, FormatTag>>& sources) {
        // Assumes --to is set whenever a palette is written.
        const FormatTag to = *m_options.to;
        const fs::path dest = pathFromUtf8(m_options.paths.back());
        const bool toOutput = dest == standardStream;
        // Worked out here, while palette still holds the colours that are moved into pieces below.
        const auto opaque = whyMadeOpaque(sourceName, palette.extras, palette.colours.size(), to);
        std::vector<Palette> pieces;
        std::vector<fs::path> outputs;
        if (m_options.split) {
            pieces = splitPalette(palette, m_options.split);
            for (std::size_t k = 0; k < pieces.size(); ++k)
                outputs.push_back(piecePath(dest, k + 1));
        } else {
            pieces.push_back(std::move(palette));
            outputs.push_back(dest);
        }
        // Every piece is checked against the format before anything is written, so one refusal
        // leaves every output untouched.
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const std::string what = m_options.split ? displayName(outputs[k]) : sourceName;
            if (const auto refusal = whyNotHeld(what, pieces[k].colours.size(), to)) {
                fail(*refusal);
                return;
            }
        }
        // The check is skipped with --in-place or when writing to standard output.
        if (!m_options.inPlace && !toOutput && !refuseOwnSources(outputs, sources))
            return;
        if (opaque)
            warn(*opaque);
        // Builds a piece's bytes only when asked for. Standard output takes its palette name from
        // the first source; a file takes its output's stem, such as "out-1".
        const auto bytesOf = [&](std::size_t k) {
            const std::string name =
                toOutput ? paletteName(sources.front().first) : utf8(outputs[k].stem());
            return paletteBytes(pieces[k].colours, to,
                                {.name = name,
                                 .extras = &pieces[k].extras,
                                 .columns = m_options.columns,
                                 .cellSize = m_options.cellSize,
                                 .note = [this](const std::string& note) { warn(note); }});
        };
        // A write error is a counted failure and skips the extension warning and the verbose
        // lines.
        try {
            if (toOutput) {
                m_console.out(bytesOf(0));
            } else if (!m_options.split) {
                // A single file is replaced with its folder synced; the pieces of a split sync
                // once, in writePieces().
                replaceFile(dest, bytesOf(0),
                            {.syncFolder = true,
                             .warning = [this](const std::string& text) { warn(text); }});
            } else {
                writePieces(outputs, bytesOf);
            }
        } catch (const ConversionError& error) {
            fail(error.what());
            return;
        }
        if (!toOutput) {
            // Only the first output is checked, since piecePath() gives every piece DEST's
            // extension.
            if (const auto warning = extensionWarning(outputs.front(), to))
                warn(*warning);
        }
        if (m_options.verbose) {
            std::string from;
            for (const auto& [path, format] : sources)
                from += (from.empty() ? "" : ", ") + shownName(path) + " (" +
                        std::string(formatInfo(format).name) + ")";
            for (std::size_t k = 0; k < outputs.size(); ++k) {
                const std::size_t count = pieces[k].colours.size();
                const std::size_t written = coloursWritten(to, count);
                std::string line = from + " -> " +
                                   (toOutput ? "standard output" : displayName(outputs[k])) + " (" +
                                   std::string(formatInfo(to).name) + ")";
                // coloursWritten() can exceed the count when the format fills up to a fixed size,
                // and the line then says so.
                if (written > count)
                    line += ": " + colourCount(count) + ", filled up to " +
                            std::to_string(written) + " with black";
                line = printableText(line) + "\n";
                // When the palette itself goes to standard output, these lines go to the error
                // stream so they stay out of its bytes.
                if (toOutput)
                    m_console.err(line);
                else
                    m_console.out(line);
            }
        }
    }

    // The pieces of a split, all put in place or none (as far as a batch holds them at
    // once: a split into more files is written in as many steps), with one sync.
    template <typename BytesOf>
    void writePieces(const std::vector<fs::path>& outputs, const BytesOf& bytesOf) {
        OutputBatch batch(
            {.syncFolder = false, .warning = [this](const std::string& text) { warn(text); }});
        // Outputs go in chunks of the batch's capacity. With a capacity of 4 and 10 outputs, the
        // chunks are [0,4), [4,8) and [8,10). Each chunk is committed, reported and cleared before
        // the next one's bytes are built.
        for (std::size_t first = 0; first < outputs.size(); first += batch.capacity()) {
            const std::size_t end = std::min(outputs.size(), first + batch.capacity());
            std::vector<std::size_t> numbers;
            for (std::size_t k = first; k < end; ++k)
                numbers.push_back(batch.add(outputs[k], bytesOf(k)));
            batch.commit();
            for (const std::size_t number : numbers)
                batch.report(number);
            batch.clear();
        }
        // Every piece lies in DEST's folder, so syncing the first one's folder covers them all.
        syncFolder(folderOf(outputs.front()));
    }

    // Whether no output is one of the sources; says which is when one is.
    bool refuseOwnSources(const std::vector<fs::path>& outputs,
                          const std::vector<std::pair<fs::path, FormatTag>>& sources) {
        for (const fs::path& output : outputs) {
            // The error_code overloads keep filesystem errors from throwing. An output that does
            // not exist cannot be a source and is skipped.
            std::error_code error;
            if (!fs::exists(output, error))
                continue;
            for (const auto& source : sources) {
                // Standard input has no file to compare. equivalent() compares the files
                // themselves, so two spellings of one file still match.
                if (source.first != standardStream && fs::equivalent(source.first, output, error)) {
                    fail(displayName(output) +
                         (sources.size() == 1 ? " is its own source" : " is one of its sources") +
                         "; add --in-place to replace it");
                    return false;
                }
            }
        }
        return true;
    }

    // Warnings are shown but not counted.
    void warn(const std::string& message) {
        m_console.err(std::string(programName) + ": warning: " + printableText(message) + "\n");
    }

    // Each failure counts toward the exit status of 1.
    void fail(const std::string& message) {
        ++m_failures;
        m_console.err(std::string(programName) + ": " + printableText(message) + "\n");
    }

    const Options& m_options;
    Console& m_console;
    std::size_t m_failures = 0;
};

} // namespace

std::function<void(Palette&)> paletteEdit(const Options& options, const std::string& source,
                                          const std::function<void(const std::string&)>& note) {
    if (!options.dedupe && !options.sort)
        return nullptr;
    // The options are captured by value, so the returned function no longer refers to `options`.
    // Dedupe runs before sort, and the note comes only when something was dropped.
    return [dedupe = options.dedupe, sort = options.sort, source, note](Palette& palette) {
        if (dedupe) {
            if (const std::size_t dropped = dedupePalette(palette))
                note(droppedNote(source, dropped));
        }
        if (sort)
            sortPalette(palette, *sort);
    };
}

int runOperations(const Options& options, Console& console) {
    // A fresh run for each call, so failure counts never carry over.
    return OperationsRun(options, console).run();
}

} // namespace tintmill::cli
