#include "cli/convert_command.h"

#include "cli/batch_plan.h"
#include "convert/file_error.h"

#include "convert/pass.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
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

constexpr std::string_view helpText =
    "Converts 256-colour palette files between JASC-PAL, RIFF and raw formats.\n"
    "\n"
    "Options:\n"
    "  -f, --from FORMAT     the format of every source: jasc, riff, raw, or auto (the\n"
    "                        default), which tells each file's format by its content\n"
    "  -t, --to FORMAT       the format to write: jasc, riff or raw\n"
    "  -o, --output-dir DIR  write each SOURCE into the existing folder DIR, under its\n"
    "                        own file name\n"
    "      --in-place        allow an output to replace its own source\n"
    "  -v, --verbose         print one line for each file converted\n"
    "  -h, --help            print this help and exit\n"
    "  -V, --version         print the version and exit\n"
    "\n"
    "FORMAT may also be JASC, MS or SC; case does not matter. A destination is replaced\n"
    "only by a complete conversion. Exit status: 0 when every file converted, 1 when any\n"
    "failed, 2 for a usage error.\n";

struct UsageError {
    std::string problem;
};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return text;
}

std::optional<FormatTag> formatFromName(const std::string& format) {
    const std::string name = lowerCase(format);
    if (name == "jasc")
        return FormatTag::JASC;
    if (name == "riff" || name == "ms")
        return FormatTag::MS;
    if (name == "raw" || name == "sc")
        return FormatTag::SC;
    return std::nullopt;
}

std::string_view formatName(FormatTag tag) {
    switch (tag) {
    case FormatTag::JASC:
        return "jasc";
    case FormatTag::MS:
        return "riff";
    case FormatTag::SC:
        break;
    }
    return "raw";
}

fs::path pathFromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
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
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const auto takeValue = [&]() -> std::string {
            if (value)
                return *value;
            if (i + 1 == args.size())
                throw UsageError{"option " + name + " needs a value"};
            return args[++i];
        };
        const auto noValue = [&] {
            if (value)
                throw UsageError{"option " + name + " takes no value"};
        };
        if (name == "--from" || name == "-f") {
            const std::string format = takeValue();
            if (lowerCase(format) == "auto") {
                options.from.reset();
            } else if (!(options.from = formatFromName(format))) {
                throw UsageError{"unknown format \"" + format + "\" (use jasc, riff, raw or auto)"};
            }
        } else if (name == "--to" || name == "-t") {
            const std::string format = takeValue();
            if (!(options.to = formatFromName(format)))
                throw UsageError{"unknown format \"" + format + "\" (use jasc, riff or raw)"};
        } else if (name == "--output-dir" || name == "-o") {
            options.outputDir = takeValue();
        } else if (name == "--in-place") {
            noValue();
            options.inPlace = true;
        } else if (name == "--verbose" || name == "-v") {
            noValue();
            options.verbose = true;
        } else if (name == "--help" || name == "-h") {
            noValue();
            options.help = true;
        } else if (name == "--version" || name == "-V") {
            noValue();
            options.version = true;
        } else {
            throw UsageError{"unknown option " + name};
        }
    }
    if (options.help || options.version)
        return options;
    if (!options.to)
        throw UsageError{"--to FORMAT is missing"};
    if (options.outputDir) {
        if (options.paths.empty())
            throw UsageError{"no SOURCE given"};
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
        if (m_width > 0)
            m_console.err("\r" + std::string(m_width, ' ') + "\r");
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

class Batch {
public:
    Batch(const Options& options, Console& console)
        : m_options(options), m_console(console), m_progress(console, sourceCount()) {}

    int run() {
        std::size_t done = 0;
        if (m_options.outputDir) {
            const fs::path folder = pathFromUtf8(*m_options.outputDir);
            std::vector<fs::path> sources;
            std::vector<fs::path> outputs;
            for (const std::string& source : m_options.paths) {
                sources.push_back(pathFromUtf8(source));
                outputs.push_back(folder / sources.back().filename());
            }
            // Decided before anything is written, so that no output overwrites what another
            // source of the batch still needs.
            const auto refused = refusedSources(sources, outputs);
            for (std::size_t i = 0; i < sources.size(); ++i) {
                if (refused[i])
                    fail(*refused[i]);
                else
                    convertOne(sources[i], outputs[i]);
                m_progress.update(++done);
            }
        } else {
            convertOne(pathFromUtf8(m_options.paths[0]), pathFromUtf8(m_options.paths[1]));
        }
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
    std::size_t sourceCount() const { return m_options.outputDir ? m_options.paths.size() : 1; }

    void convertOne(const fs::path& source, const fs::path& dest) {
        try {
            // "sub/.." has no file name of its own: say what it is rather than where it goes.
            std::error_code error;
            if (fs::is_directory(source, error)) {
                fail(displayName(source) + " is a folder, not a palette file");
                return;
            }
            std::optional<FormatTag> from = m_options.from;
            if (!from && !(from = detectFormat(source))) {
                fail("cannot tell the format of " + displayName(source) + "; name it with --from");
                return;
            }
            if (!m_options.inPlace && fs::equivalent(source, dest, error)) {
                fail(displayName(dest) + " is its own source; add --in-place to replace it");
                return;
            }
            const PassOptions passOptions{
                .syncFolder = false, .warning = [this](const std::string& text) { warn(text); }};
            rewritePalette(source, *from, dest, *m_options.to, passOptions);
            m_foldersWritten.insert(dest.parent_path().empty() ? fs::path(".")
                                                               : dest.parent_path());
            if (m_options.verbose) {
                // Standard output may be the same terminal as the progress line.
                m_progress.clear();
                m_console.out(displayName(source) + " (" + std::string(formatName(*from)) +
                              ") -> " + displayName(dest) + " (" +
                              std::string(formatName(*m_options.to)) + ")\n");
            }
        } catch (const ConversionError& error) {
            fail(error.what());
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
    std::set<fs::path> m_foldersWritten;
    std::size_t m_failures = 0;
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
        console.out(std::string(usageText) + "\n" + std::string(helpText));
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
