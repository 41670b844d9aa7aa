// A list of colours as Lospec and others give them: one RRGGBB a line, "#" optional, any case;
// a title on the first line, blank lines and comments between the colours. Colours of eight
// digits carry an alpha: after ";" comments, as Paint.NET writes them (AARRGGBB); otherwise
// where the colours show it, RRGGBBAA as CSS writes them when they cannot.
// Written in lower case without "#", LF lines; eight digits each when a colour is not opaque.
#include "formats/format.h"
#include "formats/hex_lines.h"
#include "input/text_lines.h"
#include "tintmill/file_error.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tintmill {

namespace {

std::string_view withoutHash(std::string_view text) {
    return text.starts_with('#') ? text.substr(1) : text;
}

// A line of notes: after ";" or "//" as in other colour lists, or after "#" and a blank,
// which no colour has.
bool isComment(std::string_view line) {
    return line.starts_with(';') || line.starts_with("//") || line == "#" ||
           (line.starts_with('#') && isBlank(line[1]));
}

// Every line of the start is a colour, a comment or blank, and one at least is a colour; the
// first other line may be a title. A line cut off by the end of the start must be the
// beginning of a colour or a comment.
bool looksHex(const FileStart& start) {
    std::string_view text = start.text;
    bool anyColour = false;
    bool titled = false;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = trimmed(text.substr(0, end));
        if (end == std::string_view::npos && !start.whole) {
            return anyColour && (isComment(line) || beginsHexColour(withoutHash(line))) &&
                   (!titled || start.isText);
        }
        if (!line.empty() && !isComment(line)) {
            if (hexColour(withoutHash(line)))
                anyColour = true;
            else if (anyColour || titled)
                return false;
            else
                titled = true;
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return anyColour && (!titled || start.isText);
}

// A line that was meant as a colour, for telling a list with a typo from other text: a word of
// 3 to 10 letters and digits, "#" optional, half of them hex digits at least.
bool isColourLike(std::string_view line) {
    const std::string_view word = withoutHash(line);
    const auto isHex = [](char c) { return beginsHexColour({&c, 1}); };
    return word.size() >= 3 && word.size() <= 10 &&
           std::ranges::all_of(
               word, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }) &&
           2 * static_cast<std::size_t>(std::ranges::count_if(word, isHex)) >= word.size();
}

// A list of colours but for a few lines meant as colours (a typo, a digit missing): at least as
// many colours as such lines, and nothing else but a title, comments and blank lines. A line
// cut off by the end of the start is not judged.
bool nearlyHex(const FileStart& start) {
    if (!start.isText)
        return false;
    std::string_view text = start.text;
    std::size_t colours = 0;
    std::size_t misses = 0;
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos && !start.whole)
            break;
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || isComment(line))
            continue;
        if (hexColour(withoutHash(line)))
            ++colours;
        else if (isColourLike(line))
            ++misses;
        else if (!first)
            return false;
        first = false;
    }
    return misses > 0 && colours >= misses;
}

// "\"ff00zz\" is no colour: \"z\" is no hex digit".
std::string whyNoColour(std::string_view line) {
    const std::string_view digits = withoutHash(line);
    std::string why = quotedText(line) + " is no colour";
    const auto bad = std::ranges::find_if_not(digits, [](char c) {
        return beginsHexColour({&c, 1});
    });
    if (!isColourLike(line))
        return why + " RRGGBB or RRGGBBAA";
    if (bad != digits.end())
        return why + ": " + quotedText({&*bad, 1}) + " is no hex digit";
    return why + ": it has " + std::to_string(digits.size()) +
           " digits, not 6 (RRGGBB) or 8 (RRGGBBAA)";
}

PaletteColours readHexPalette(PaletteInput& input) {
    TextLines lines(input);
    bool titleMayFollow = true;
    bool paintNetComments = false;
    const std::vector<HexColour> colours =
        colourLines(lines, [&](std::string_view text) -> std::optional<HexColour> {
            if (text.empty())
                return std::nullopt;
            if (isComment(text)) {
                paintNetComments = paintNetComments || text.starts_with(';');
                return std::nullopt;
            }
            const bool mayBeTitle = std::exchange(titleMayFollow, false);
            const auto colour = hexColour(withoutHash(text));
            if (!colour && !mayBeTitle)
                lines.fail(whyNoColour(text));
            return colour;
        });
    return splitAlpha(colours,
                      paintNetComments ? AlphaPlace::first
                                       : alphaPlaceOf(colours, AlphaPlace::last, input),
                      input);
}

void appendHex(std::string& text, unsigned char value) {
    constexpr char digits[] = "0123456789abcdef";
    text += digits[value >> 4];
    text += digits[value & 0xf];
}

std::string writeHexPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    const bool withAlpha = extras.translucentCount(colours.size()) > 0;
    // RRGGBBAA reads back as such unless every colour begins with FF, which the reader takes
    // for AARRGGBB; then a ";" comment says AARRGGBB, as in Paint.NET's files.
    const bool alphaFirst =
        withAlpha &&
        std::ranges::all_of(colours, [](const PaletteEntry& colour) { return colour.red == 0xff; });
    std::string text = alphaFirst ? "; AARRGGBB\n" : "";
    text.reserve(text.size() + colours.size() * (withAlpha ? 9 : 7));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (alphaFirst)
            appendHex(text, extras.alphaOf(i));
        for (const unsigned char value : {colours[i].red, colours[i].green, colours[i].blue})
            appendHex(text, value);
        if (withAlpha && !alphaFirst)
            appendHex(text, extras.alphaOf(i));
        text += '\n';
    }
    return text;
}

} // namespace

extern const PaletteFormat hexFormat;
constinit const PaletteFormat hexFormat =
    makePaletteFormat({.tag = FormatTag::HEX,
                       .tagText = "HEX",
                       .name = "hex",
                       .title = "hex",
                       .extension = ".hex",
                       .keeps = {.alpha = true}},
                      {looksHex, "one RRGGBB a line", nullptr, readHexPalette, writeHexPalette,
                       false, maxPaletteColours, nearlyHex});

} // namespace tintmill
