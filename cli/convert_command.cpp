// tintmill-convert's command line: its options, read and explained by --help, the usage
// errors, and the run that follows.
#include "cli/convert_command.h"

#include "cli/batch.h"
#include "cli/operations.h"
#include "cli/options.h"
#include "cli/palette_job.h"
#include "tintmill/file_error.h"
#include "tintmill/text_paths.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#ifndef TINTMILL_VERSION
// The version that --version prints when the build defines none.
#define TINTMILL_VERSION "unknown"
#endif

namespace tintmill::cli {

// Puts ", " between words and `last` before the final one: {"jasc", "riff", "raw"} with " or "
// gives "jasc, riff or raw". A single word comes back alone, and no words give an empty string.
std::string joined(const std::vector<std::string_view>& words, std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? last : ", ";
        text += words[i];
    }
    return text;
}

namespace {

namespace fs = std::filesystem;

// Printed after every usage error and at the head of --help.
constexpr std::string_view usageText =
    "Usage: tintmill-convert [--from FORMAT] --to FORMAT SOURCE DEST\n"
    "       tintmill-convert [--from FORMAT] --to FORMAT --output-dir DIR SOURCE...\n"
    "       tintmill-convert [--from FORMAT] --to FORMAT --merge SOURCE... DEST\n"
    "       tintmill-convert [--from FORMAT] --show SOURCE...\n";

// Thrown by parse and the value readers; runConvertCommand prints `problem`, then the usage, and
// returns 2.
struct UsageError {
    std::string problem;
};

// One field of every row of the format table, in the table's order.
std::vector<std::string_view> fieldOfEveryFormat(std::string_view FormatInfo::*field) {
    // The values are views into the format table's own strings.
    std::vector<std::string_view> values;
    for (const FormatTag tag : allFormats())
        values.push_back(formatInfo(tag).*field);
    return values;
}

// "jasc, riff or raw": the command line's names of the formats that are read, for --from,
// then `more`.
std::string readableNames(std::string_view last,
                          std::initializer_list<std::string_view> more = {}) {
    std::vector<std::string_view> names;
    for (const FormatTag tag : readableFormats())
        names.push_back(formatInfo(tag).name);
    names.insert(names.end(), more.begin(), more.end());
    return joined(names, last);
}

// The names of the formats that are written, for --to.
std::string writableNames(std::string_view last) {
    std::vector<std::string_view> names;
    for (const FormatTag tag : writableFormats())
        names.push_back(formatInfo(tag).name);
    return joined(names, last);
}

// "auto", in any case: tell each source's format by its content.
bool isAuto(std::string_view name) {
    return equalIgnoringAsciiCase(name, "auto");
}

// The unknown name is quoted as typed. `choices` differs between --from and --to, so each error
// lists only the names that option accepts.
FormatTag namedFormat(const std::string& name, std::string_view choices) {
    const std::optional<FormatTag> tag = formatFromName(name);
    if (!tag)
        throw UsageError{"unknown format \"" + name + "\" (use " + std::string(choices) + ")"};
    return *tag;
}

// "1" to "64": the side of a cell, in pixels.
unsigned cellSize(const std::string& value) {
    // At most two digits, so stoi cannot overflow, and no sign, space or other text reaches it;
    // anything else leaves size at 0 for the range check.
    unsigned size = 0;
    const bool digits = !value.empty() && value.size() <= 2 &&
                        std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        size = static_cast<unsigned>(std::stoi(value));
    if (size < minCellSize || size > maxCellSize)
        throw UsageError{"the cell size must be a number of pixels from " +
                         std::to_string(minCellSize) + " to " + std::to_string(maxCellSize) +
                         ", not \"" + value + "\""};
    return size;
}

// "1" to "65535": the colours in a row of an image.
unsigned columnCount(const std::string& value) {
    unsigned count = 0;
    // Five digits at most, which stoul always holds; the range check against maxPaletteColours
    // then refuses a too-large number and the 0 left by anything that is not digits.
    const bool digits = !value.empty() && value.size() <= 5 &&
                        std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        count = static_cast<unsigned>(std::stoul(value));
    if (count < 1 || count > maxPaletteColours)
        throw UsageError{"the number of columns must be from 1 to " +
                         std::to_string(maxPaletteColours) + ", not \"" + value + "\""};
    return count;
}

// "1" to "65535": the colours in each piece of --split.
std::size_t pieceSize(const std::string& value) {
    std::size_t size = 0;
    // The same digit test as columnCount; only the wording of the error differs.
    const bool digits = !value.empty() && value.size() <= 5 &&
                        std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        size = std::stoul(value);
    if (size < 1 || size > maxPaletteColours)
        throw UsageError{"--split takes the number of colours of each file, from 1 to " +
                         std::to_string(maxPaletteColours) + ", not \"" + value + "\""};
    return size;
}

SortKey sortKey(const std::string& value) {
    // The error lists every sort key name the parser knows.
    const std::optional<SortKey> key = sortKeyFromName(value);
    if (!key)
        throw UsageError{"unknown sort key \"" + value + "\" (use " +
                         joined(sortKeyNames(), " or ") + ")"};
    return *key;
}

// One row per option: it drives both the parser and --help.
struct OptionSpec {
    // Compared whole by findOption: "--from", or the part of "--from=jasc" before the "=".
    std::string_view longName;  // "--from"
    // Matched only as a whole argument, "-f"; short options cannot be grouped.
    char shortName;             // 'f', or 0 for none
    // Decides whether parse takes a value, from "=" or from the next argument, and whether --help
    // shows one.
    std::string_view valueName; // "FORMAT"; empty for an option that takes no value
    std::string help;
    // Gets an empty string for an option that takes no value.
    void (*apply)(Options& options, const std::string& value);
};

// Built once, on first use, because its help texts are composed from the format table. Its order
// is the order of --help and of findOption's search.
const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table{
        {"--from", 'f', "FORMAT",
         "the format of every source: " + readableNames(", ", {"or auto"}) +
             " (the default), which tells each file's format by its content",
         [](Options& options, const std::string& value) {
             // "auto" clears any earlier --from, so the last --from given wins.
             if (isAuto(value)) {
                 options.from.reset();
                 return;
             }
             const FormatTag from = namedFormat(value, readableNames(" or ", {"auto"}));
             // A known format that is only written is refused with its own reason rather than as
             // an unknown name.
             if (!isReadable(from))
                 throw UsageError{std::string(formatInfo(from).name) + " is a format " +
                                  std::string(programName) + " writes, never reads (use " +
                                  readableNames(" or ", {"auto"}) + ")"};
             options.from = from;
         }},
        {"--to", 't', "FORMAT", "the format to write: " + writableNames(" or "),
         [](Options& options, const std::string& value) {
             const FormatTag to = namedFormat(value, writableNames(" or "));
             // Likewise a format that is only read gets its own reason under --to.
             if (!isWritable(to))
                 throw UsageError{std::string(formatInfo(to).title) +
                                  " files are only read, never written (use " +
                                  writableNames(" or ") + ")"};
             options.to = to;
         }},
        {"--output-dir", 'o', "DIR",
         "write each SOURCE into the existing folder DIR, under its own name with the "
         "extension of the format written",
         [](Options& options, const std::string& value) { options.outputDir = value; }},
        {"--cell-size", 0, "N",
         "the side of each colour's square cell in the PNG images written, " +
             std::to_string(minCellSize) + " to " + std::to_string(maxCellSize) + " pixels (" +
             std::to_string(defaultCellSize) + " by default)",
         [](Options& options, const std::string& value) { options.cellSize = cellSize(value); }},
        {"--columns", 0, "N",
         "write the PNG images as a grid of N colours to a row, filled row by row (one row, a "
         "strip, by default); with --show, show N swatches to a line, without names",
         [](Options& options, const std::string& value) { options.columns = columnCount(value); }},
        {"--show", 0, "",
         "print each palette instead of writing it: a line for each colour with its index, "
         "a swatch on a terminal that shows colours, its hex value and name",
         [](Options& options, const std::string&) { options.show = true; }},
        {"--merge", 0, "", "join the palettes of every SOURCE, in order, into one, written to DEST",
         [](Options& options, const std::string&) { options.merge = true; }},
        {"--dedupe", 0, "",
         "drop each colour equal to an earlier one (alpha too), keeping the first and its name",
         [](Options& options, const std::string&) { options.dedupe = true; }},
        {"--sort", 0, "KEY",
         "put the colours in order, keeping the order of equal ones: lightness (CIE L*), hue "
         "(greys first, then by hue angle) or name (unnamed colours last)",
         [](Options& options, const std::string& value) { options.sort = sortKey(value); }},
        {"--split", 0, "N",
         "write the palette in pieces of N colours each, named after DEST with -1, -2 and "
         "so on before its extension",
         [](Options& options, const std::string& value) { options.split = pieceSize(value); }},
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
    // Words are never broken: one wider than the line sits on a line of its own and overflows it.
    constexpr std::size_t width = 83; // as the help has always been laid out
    std::string out;
    std::size_t column = firstColumn;
    bool lineStart = true;
    while (!text.empty()) {
        // find gives npos when no space is left; the min makes the rest of the text the last word.
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        // Steps past the space after the word; the clamp lets the last word empty the text. Two
        // spaces in a row give an empty word, which still costs a separating space.
        text.remove_prefix(std::min(end + 1, text.size()));
        // A new line is started only before a word that would pass the width, never before the
        // first word, which goes after `firstColumn` whatever its length.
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
    // Always ends in a newline, even for empty text.
    return out + '\n';
}

// Builds the summary from the format table, so it follows any change to it: formats both read and
// written are listed, the ones holding fewer than maxPaletteColours are grouped by their count,
// and formats only read or only written get clauses of their own. The option lines and the closing
// paragraph follow, each wrapped by `wrapped`.
std::string helpText() {
    // "(ACT, raw and VGA hold 256; Procreate 30)": the formats written that hold fewer, by how
    // many; then the formats only read.
    std::vector<std::pair<std::size_t, std::vector<std::string_view>>> fewer;
    std::vector<std::string_view> written;
    std::vector<std::string_view> onlyRead;
    std::vector<std::string_view> onlyWritten;
    for (const FormatTag tag : allFormats()) {
        if (!isWritable(tag)) {
            onlyRead.push_back(formatInfo(tag).title);
            continue;
        }
        if (!isReadable(tag)) {
            onlyWritten.push_back(formatInfo(tag).title);
            continue;
        }
        written.push_back(formatInfo(tag).title);
        const std::size_t most = mostColours(tag);
        if (most == maxPaletteColours)
            continue;
        // Formats with the same count share one group, titles in table order; the sort that
        // follows puts the largest count first.
        auto group = std::ranges::find(fewer, most, &decltype(fewer)::value_type::first);
        if (group == fewer.end())
            group = fewer.insert(fewer.end(), {most, {}});
        group->second.push_back(formatInfo(tag).title);
    }
    std::ranges::stable_sort(fewer, std::greater{}, &decltype(fewer)::value_type::first);
    std::string help = "Converts palette files of up to " + std::to_string(maxPaletteColours) +
                       " colours between " + joined(written, " and ") + " formats";
    // Only the first group says "hold", or "holds" for a single title; each later group puts its
    // count right after its titles.
    for (std::size_t i = 0; i < fewer.size(); ++i) {
        help += i == 0 ? " (" : "; ";
        help += joined(fewer[i].second, " and ") +
                (i > 0                         ? " "
                 : fewer[i].second.size() == 1 ? " holds "
                                               : " hold ") +
                std::to_string(fewer[i].first);
    }
    // No parenthesis at all when every written format holds the full count.
    if (!fewer.empty())
        help += ")";
    if (!onlyRead.empty())
        help += ", and reads " + joined(onlyRead, " and ") + " files";
    help += ".";
    if (!onlyWritten.empty())
        help += " It also writes palettes as " + joined(onlyWritten, " and ") +
                " files for web pages, which it never reads.";
    help += "\n\nOptions:\n";
    // The column where every option's help starts, unless its names reach past it.
    constexpr std::size_t helpColumn = 24;
    for (const OptionSpec& option : optionTable()) {
        // Options without a short name get four spaces in its place, so every long name starts in
        // one column.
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
        // Wrapping continues from the line's real length, so help pushed past column 24 still
        // stops at the width, and its continuation lines are indented to column 24.
        help += wrapped(option.help, line.size(), helpColumn);
    }
    std::string closing = "FORMAT may also be ";
    closing += joined(fieldOfEveryFormat(&FormatInfo::tagText), " or ");
    closing += "; case does not matter. SOURCE - reads standard input and DEST - writes "
               "standard output. A destination file is replaced only by a complete conversion. "
               "Exit status: 0 when every file converted, 1 when any failed, 2 for a usage error.";
    closing += " Each palette is read (and merged), then deduplicated, then sorted, then written, "
               "shown or split.";
    closing += " A PNG image (up to 4096 x 4096 pixels) is read as the square cells of its strip "
               "or grid, left to right and top to bottom; any other image as its palette, or as "
               "its distinct colours when it has no palette.";
    help += '\n';
    help += wrapped(closing, 0, 0);
    return help;
}

// Matches whole arguments only: "-fv" or "-fjasc" is an unknown option, not two options or a
// value.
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
    // After "--", a "-o" is a file name, so an empty argument after it is not called the output
    // folder.
    bool afterDashes = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        afterDashes = afterDashes || args[i] == "--";
        if (!args[i].empty())
            continue;
        const bool folder =
            !afterDashes && i > 0 && (args[i - 1] == "-o" || args[i - 1] == "--output-dir");
        // Arguments are counted from 1 here: an empty args[2] is reported as argument 3.
        throw UsageError{(folder ? "the output folder (argument " : "argument ") +
                         std::to_string(i + 1) + (folder ? ") is empty" : " is empty")};
    }
}

// The output folder must exist and be one; otherwise the system's reason.
void checkOutputFolder(const std::string& name) {
    // Catches "--output-dir=", whose argument is not empty but whose value is.
    if (name.empty())
        throw UsageError{"the output folder is empty"};
    std::error_code error;
    const fs::file_status status = fs::status(pathFromUtf8(name), error);
    // Tested before `error`, because a folder that is not there also sets it and gets its own
    // message.
    if (status.type() == fs::file_type::not_found)
        throw UsageError{"the output folder " + name + " does not exist"};
    if (error)
        throw UsageError{"cannot use the output folder " + name + ": " + error.message()};
    // fs::status follows symbolic links, so a link to a folder is taken as a folder.
    if (!fs::is_directory(status))
        throw UsageError{name + " is not a folder"};
}

// Options may stand anywhere among the paths, and a later option of a name overwrites an earlier
// one. The checks after the loop run in a fixed order, and the first that fails is the error
// reported.
Options parse(const std::vector<std::string>& args) {
    refuseEmptyArguments(args);
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything after "--" is a path, even when it starts with a dash.
        if (arg == "--") {
            options.paths.insert(options.paths.end(), args.begin() + static_cast<long>(i) + 1,
                                 args.end());
            break;
        }
        // "-" alone is a path, for standard input or output; so is any argument not starting with
        // a dash.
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
            // The next argument is taken as the value even when it starts with a dash: "--to
            // --show" names the format "--show", which namedFormat refuses.
            value = args[++i];
        }
        option.apply(options, value.value_or(""));
    }
    // --help and --version skip every check below, so they work alongside any other arguments.
    if (options.help || options.version)
        return options;
    // Each source reads standard input at most once; with --merge, a final "-" is DEST, standard
    // output, and may come once more: "--merge - a -" has two and passes.
    if ((options.show || options.merge) &&
        std::ranges::count(options.paths, std::string(standardStream)) >
            1 + (!options.show && options.paths.back() == standardStream ? 1 : 0))
        throw UsageError{"standard input (-) is read only once"};
    if (options.show) {
        if (options.to)
            throw UsageError{"--show prints the palettes and writes no file: it takes no --to"};
        if (options.outputDir)
            throw UsageError{"--show prints the palettes and writes no file: it takes no "
                             "--output-dir"};
        if (options.split)
            throw UsageError{"--show prints the palettes and writes no file: it takes no --split"};
        if (options.paths.empty())
            throw UsageError{"no SOURCE given"};
        return options;
    }
    if (!options.to)
        throw UsageError{"--to FORMAT is missing"};
    // The last path is DEST; --split takes exactly one SOURCE before it, --merge any number.
    if (options.merge || options.split) {
        const std::string_view option = options.merge ? "--merge" : "--split";
        if (options.outputDir)
            throw UsageError{std::string(option) + " writes to one DEST, not into --output-dir"};
        if (options.paths.size() < 2)
            throw UsageError{options.paths.empty() ? "SOURCE and DEST are missing"
                             : options.merge       ? "--merge needs a DEST after its SOURCEs"
                                                   : "DEST is missing"};
        if (!options.merge && options.paths.size() > 2)
            throw UsageError{"more than one SOURCE needs --merge, or --output-dir DIR"};
        if (options.split && options.paths.back() == standardStream)
            throw UsageError{"--split writes files named after DEST, not standard output (-)"};
        return options;
    }
    // With --output-dir every path is a SOURCE, and the folder is checked only after the other
    // checks pass.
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

} // namespace

// Returns the exit status: 2 for a usage error, otherwise the status of the run, raised to at
// least 1 when standard output could not be written.
int runConvertCommand(const std::vector<std::string>& args, Console& console) {
    Options options;
    try {
        options = parse(args);
    } catch (const UsageError& error) {
        // printableText is applied because the problem may quote arguments as the user typed them.
        console.err(std::string(programName) + ": " + printableText(error.problem) + "\n" +
                    std::string(usageText) + "Try 'tintmill-convert --help' for more.\n");
        return 2;
    }
    int status = 0;
    if (options.help)
        console.out(std::string(usageText) + "\n" + helpText());
    else if (options.version)
        console.out(std::string(programName) + " " TINTMILL_VERSION "\n");
    else if (options.show || options.merge || options.split)
        status = runOperations(options, console);
    else
        status = Batch(options, console).run();
    // A listing that did not arrive is a failure, even when every file converted.
    if (const std::error_code error = console.outError()) {
        console.err(std::string(programName) +
                    ": cannot write to standard output: " + error.message() + "\n");
        // max keeps a higher status of the run already set.
        status = std::max(status, 1);
    }
    return status;
}

} // namespace tintmill::cli
