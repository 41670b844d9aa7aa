#include "cli/convert_command.h"

#include "cli/batch_plan.h"
#include "cli/palette_job.h"
#include "cli/parallel_work.h"
#include "tintmill/file_error.h"
#include "tintmill/output_batch.h"
#include "tintmill/palette.h"
#include "tintmill/pass.h"
#include "tintmill/text_paths.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string_view>

#ifndef TINTMILL_VERSION
#define TINTMILL_VERSION "unknown"
#endif

namespace tintmill::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view programName = "tintmill-convert";

constexpr std::string_view usageText =
    "Usage: tintmill-convert [--from FORMAT] --to FORMAT SOURCE DEST\n"
    "       tintmill-convert [--from FORMAT] --to FORMAT --output-dir DIR SOURCE...\n";

struct UsageError {
    std::string problem;
};

// One field of every row of the format table, in the table's order.
std::vector<std::string_view> fieldOfEveryFormat(std::string_view FormatInfo::*field) {
    std::vector<std::string_view> values;
    for (const FormatTag tag : allFormats())
        values.push_back(formatInfo(tag).*field);
    return values;
}

// "a, b, c" with `last` before the last word: " or " gives "a, b or c".
std::string joined(const std::vector<std::string_view>& words, std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? last : ", ";
        text += words[i];
    }
    return text;
}

// "jasc, riff or raw": the command line's names of every format, then `more`.
std::string formatNames(std::string_view last, std::initializer_list<std::string_view> more = {}) {
    std::vector<std::string_view> names = fieldOfEveryFormat(&FormatInfo::name);
    names.insert(names.end(), more.begin(), more.end());
    return joined(names, last);
}

// A warning for a DEST whose extension is that of other formats and not of `to` (a GIMP
// palette written to x.pal), naming both; nothing for an extension that no format has.
std::optional<std::string> extensionWarning(const fs::path& dest, FormatTag to) {
    std::string extension = utf8(dest.extension());
    for (char& c : extension)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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

// "auto", in any case: tell each source's format by its content.
bool isAuto(std::string_view name) {
    return std::ranges::equal(name, std::string_view("auto"), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

FormatTag namedFormat(const std::string& name, std::string_view choices) {
    const std::optional<FormatTag> tag = formatFromName(name);
    if (!tag)
        throw UsageError{"unknown format \"" + name + "\" (use " + std::string(choices) + ")"};
    return *tag;
}

struct Options {
    std::optional<FormatTag> from; // nothing: tell each file's format by its content
    std::optional<FormatTag> to;
    std::optional<std::string> outputDir;
    bool inPlace = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> paths;
};

// One row per option: it drives both the parser and --help.
struct OptionSpec {
    std::string_view longName;  // "--from"
    char shortName;             // 'f', or 0 for none
    std::string_view valueName; // "FORMAT"; empty for an option that takes no value
    std::string help;
    void (*apply)(Options& options, const std::string& value);
};

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table{
        {"--from", 'f', "FORMAT",
         "the format of every source: " + formatNames(", ", {"or auto"}) +
             " (the default), which tells each file's format by its content",
         [](Options& options, const std::string& value) {
             if (isAuto(value))
                 options.from.reset();
             else
                 options.from = namedFormat(value, formatNames(" or ", {"auto"}));
         }},
        {"--to", 't', "FORMAT", "the format to write: " + formatNames(" or "),
         [](Options& options, const std::string& value) {
             options.to = namedFormat(value, formatNames(" or "));
         }},
        {"--output-dir", 'o', "DIR",
         "write each SOURCE into the existing folder DIR, under its own name with the "
         "extension of the format written",
         [](Options& options, const std::string& value) { options.outputDir = value; }},
        {"--in-place", 0, "", "allow an output to replace its own source",
         [](Options& options, const std::string&) { options.inPlace = true; }},
        {"--verbose", 'v', "",
         "print one line for each file converted, and say when a palette is filled up with "
         "black",
         [](Options& options, const std::string&) { options.verbose = true; }},
        {"--help", 'h', "", "print this help and exit",
         [](Options& options, const std::string&) { options.help = true; }},
        {"--version", 'V', "", "print the version and exit",
         [](Options& options, const std::string&) { options.version = true; }},
    };
    return table;
}

// `text` broken into lines of at most `width` columns, each after `indent` spaces but the
// first, which continues a line `firstColumn` long.
std::string wrapped(std::string_view text, std::size_t firstColumn, std::size_t indent) {
    constexpr std::size_t width = 83; // as the help has always been laid out
    std::string out;
    std::size_t column = firstColumn;
    bool lineStart = true;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!lineStart && column + 1 + word.size() > width) {
            out += '\n' + std::string(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
    }
    return out + '\n';
}

std::string helpText() {
    std::string help = "Converts palette files of up to 256 colours between " +
                       joined(fieldOfEveryFormat(&FormatInfo::title), " and ") +
                       " formats.\n\nOptions:\n";
    constexpr std::size_t helpColumn = 24;
    for (const OptionSpec& option : optionTable()) {
        std::string line = "  ";
        if (option.shortName) {
            line += '-';
            line += option.shortName;
            line += ", ";
        } else {
            line += "    ";
        }
        line += option.longName;
        if (!option.valueName.empty()) {
            line += ' ';
            line += option.valueName;
        }
        // The help starts in its column, or two spaces after names that reach it.
        line.append(line.size() + 2 <= helpColumn ? helpColumn - line.size() : 2, ' ');
        help += line;
        help += wrapped(option.help, line.size(), helpColumn);
    }
    std::string closing = "FORMAT may also be ";
    closing += joined(fieldOfEveryFormat(&FormatInfo::tagText), " or ");
    closing += "; case does not matter. SOURCE - reads standard input and DEST - writes "
               "standard output. A destination file is replaced only by a complete conversion. "
               "Exit status: 0 when every file converted, 1 when any failed, 2 for a usage error.";
    help += '\n';
    help += wrapped(closing, 0, 0);
    return help;
}

const OptionSpec& findOption(const std::string& name) {
    for (const OptionSpec& option : optionTable()) {
        if (name == option.longName ||
            (option.shortName && name == std::string{'-', option.shortName}))
            return option;
    }
    throw UsageError{"unknown option " + name};
}

// An empty argument names no file: a usage error, whatever it stands for.
void refuseEmptyArguments(const std::vector<std::string>& args) {
    bool afterDashes = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        afterDashes = afterDashes || args[i] == "--";
        if (!args[i].empty())
            continue;
        const bool folder =
            !afterDashes && i > 0 && (args[i - 1] == "-o" || args[i - 1] == "--output-dir");
        throw UsageError{(folder ? "the output folder (argument " : "argument ") +
                         std::to_string(i + 1) + (folder ? ") is empty" : " is empty")};
    }
}

// The output folder must exist and be one; otherwise the system's reason.
void checkOutputFolder(const std::string& name) {
    if (name.empty())
        throw UsageError{"the output folder is empty"};
    std::error_code error;
    const fs::file_status status = fs::status(pathFromUtf8(name), error);
    if (status.type() == fs::file_type::not_found)
        throw UsageError{"the output folder " + name + " does not exist"};
    if (error)
        throw UsageError{"cannot use the output folder " + name + ": " + error.message()};
    if (!fs::is_directory(status))
        throw UsageError{name + " is not a folder"};
}

Options parse(const std::vector<std::string>& args) {
    refuseEmptyArguments(args);
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            options.paths.insert(options.paths.end(), args.begin() + static_cast<long>(i) + 1,
                                 args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            options.paths.push_back(arg);
            continue;
        }
        // "--name value" or "--name=value".
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const OptionSpec& option = findOption(name);
        std::optional<std::string> value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);
        if (option.valueName.empty() && value)
            throw UsageError{"option " + name + " takes no value"};
        if (!option.valueName.empty() && !value) {
            if (i + 1 == args.size())
                throw UsageError{"option " + name + " needs a value"};
            value = args[++i];
        }
        option.apply(options, value.value_or(""));
    }
    if (options.help || options.version)
        return options;
    if (!options.to)
        throw UsageError{"--to FORMAT is missing"};
    if (options.outputDir) {
        if (options.paths.empty())
            throw UsageError{"no SOURCE given"};
        if (std::ranges::find(options.paths, std::string(standardStream)) != options.paths.end())
            throw UsageError{"standard input (-) needs a DEST, not --output-dir"};
        checkOutputFolder(*options.outputDir);
    } else if (options.paths.size() < 2) {
        throw UsageError{options.paths.empty() ? "SOURCE and DEST are missing" : "DEST is missing"};
    } else if (options.paths.size() > 2) {
        throw UsageError{"more than one SOURCE needs --output-dir DIR"};
    }
    return options;
}

// "converted N of M" on one line of a terminal, redrawn at most ten times a second. It is
// cleared with spaces rather than an escape sequence, which older Windows consoles show.
class Progress {
public:
    Progress(Console& console, std::size_t total)
        : m_console(console), m_total(total), m_shown(console.errIsTerminal() && total > 1) {}

    void update(std::size_t done) {
        if (!m_shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (m_lastDrawn && done != m_total && now - *m_lastDrawn < std::chrono::milliseconds(100))
            return;
        const std::string line =
            "converted " + std::to_string(done) + " of " + std::to_string(m_total);
        m_console.err("\r" + line);
        m_lastDrawn = now;
        m_width = line.size();
    }

    // Before any other line is written to standard error, and at the end.
    void clear() {
        if (m_width > 0) {
            std::string blank(m_width + 2, ' ');
            blank.front() = '\r';
            blank.back() = '\r';
            m_console.err(blank);
        }
        m_width = 0;
    }

    bool shown() const { return m_shown; }

private:
    Console& m_console;
    std::size_t m_total;
    bool m_shown;
    std::optional<std::chrono::steady_clock::time_point> m_lastDrawn;
    std::size_t m_width = 0; // of the line on screen; 0 when there is none
};

// A source read and converted, its output's bytes ready to be written.
struct Conversion {
    PaletteJob job;
    PaletteJob::Colours colours;
    std::string bytes;
};

class Batch {
public:
    Batch(const Options& options, Console& console)
        : m_options(options), m_console(console), m_progress(console, sourceCount()) {}

    int run() {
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
        if (m_failures > 0 && m_progress.shown())
            m_console.err(std::string(programName) + ": " + std::to_string(m_failures) + " of " +
                          std::to_string(sourceCount()) + " files failed\n");
        return m_failures > 0 ? 1 : 0;
    }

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

    void convertIntoFolder(const fs::path& folder) {
        // Paths are made when needed, so that a batch holds no more of them than its
        // arguments: thousands of sources cost no more than a few words each.
        const auto source = [&](std::size_t i) { return pathFromUtf8(m_options.paths[i]); };
        const auto output = [&](std::size_t i) {
            return folder / outputName(source(i), *m_options.to);
        };
        // Decided before anything is written, so that no output overwrites what another
        // source of the batch still needs.
        const BatchPlan plan = planBatch(m_options.paths.size(), source, output);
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
            forEachIndex(
                chunk.reports.size(), threadsFor(chunk.reports.size()), [&](std::size_t k) {
                    const std::size_t i = first + k;
                    Report& report = chunk.reports[k];
                    if (const auto reason = plan.refused.find(i); reason != plan.refused.end())
                        report.failure = reason->second;
                    else if (const auto twice = plan.givenTwice.find(i);
                             twice != plan.givenTwice.end())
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
    void write(OutputBatch& outputs, const fs::path& source, const fs::path& dest, Report& report,
               bool isOwnOutput) {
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
    void tell(Chunk& chunk) {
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

    // A conversion on its own syncs its output at once: there is nothing to sync it with.
    void convertOne(const fs::path& source, const fs::path& dest) {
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
                replaceFile(dest, conversion->bytes,
                            {.syncFolder = false,
                             .warning = [this](const std::string& text) { warn(text); }});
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
    std::optional<Conversion> convert(const fs::path& source, const fs::path& dest, Report& report,
                                      std::optional<bool> isOwnOutput = {}) {
        try {
            const bool fromInput = source == standardStream;
            const bool toOutput = dest == standardStream;
            const PaletteSource input = fromInput
                                            ? standardInput(m_console)
                                            : PaletteSource{.path = source, .bytes = std::nullopt};
            OpenedSource reader(input);
            std::optional<FormatTag> from = m_options.from;
            bool mayBeVga = false;
            if (!from && !(from = reader.detectedFormat(&mayBeVga))) {
                report.failure = reader.whyNoFormat();
                return std::nullopt;
            }
            if (mayBeVga)
                report.warnings.push_back(shownName(source) +
                                          " is read as raw, though no value is above 63; if it " +
                                          "is a 6-bit VGA palette, use --from vga");
            std::error_code error;
            if (!m_options.inPlace && !fromInput && !toOutput &&
                (isOwnOutput ? *isOwnOutput : fs::equivalent(source, dest, error))) {
                report.failure =
                    displayName(dest) + " is its own source; add --in-place to replace it";
                return std::nullopt;
            }
            const PaletteJob job{
                .source = source, .from = *from, .dest = dest, .to = *m_options.to};
            const ReadResult palette = reader.read(*from);
            Conversion conversion{
                .job = job,
                .colours = {palette.colours.size(), coloursWritten(job.to, palette.colours.size())},
                .bytes = job.outputBytes(palette.colours)};
            return conversion;
        } catch (const ConversionError& error) {
            report.failure = error.what();
            return std::nullopt;
        }
    }

    // Once `conversion`'s output is in place.
    void converted(const Conversion& conversion) {
        const PaletteJob& job = conversion.job;
        const bool toOutput = job.dest == standardStream;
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

    void warn(const std::string& message) {
        m_progress.clear();
        m_console.err(std::string(programName) + ": warning: " + printableText(message) + "\n");
    }

    void fail(const std::string& message) {
        ++m_failures;
        m_progress.clear();
        m_console.err(std::string(programName) + ": " + printableText(message) + "\n");
    }

    const Options& m_options;
    Console& m_console;
    Progress m_progress;
    // The first chunk: big enough that a sync covers many outputs, small enough that the
    // next can be converted while it is synced.
    static constexpr std::size_t firstChunkSize = 256;
    std::set<fs::path> m_foldersWritten;
    std::size_t m_failures = 0;
    std::size_t m_done = 0;
};

} // namespace

int runConvertCommand(const std::vector<std::string>& args, Console& console) {
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& error) {
        console.err(std::string(programName) + ": " + printableText(error.problem) + "\n" +
                    std::string(usageText) + "Try 'tintmill-convert --help' for more.\n");
        return 2;
    }
    int status = 0;
    if (options.help)
        console.out(std::string(usageText) + "\n" + helpText());
    else if (options.version)
        console.out(std::string(programName) + " " TINTMILL_VERSION "\n");
    else
        status = Batch(options, console).run();
    // A listing that did not arrive is a failure, even when every file converted.
    if (const std::error_code error = console.outError()) {
        console.err(std::string(programName) +
                    ": cannot write to standard output: " + error.message() + "\n");
        status = std::max(status, 1);
    }
    return status;
}

} // namespace tintmill::cli
