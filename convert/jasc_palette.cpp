// JASC-PAL as the command line reads it: the forms other programs write (any line ends, a
// byte-order mark, any version, the colour count honoured, tabs, an alpha column), and
// written with the palette's own count. A file the desktop program reads gives the same
// palette here.
#include "format.h"
#include "palette_input.h"
#include "tintmill/file_error.h"

#include <string>

namespace tintmill {

namespace {

// The count line: 1 to 256.
std::size_t colourCount(const TextLines& lines, std::string_view text) {
    text = trimmed(text);
    std::uint64_t count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || text.size() > 18)
            lines.fail("the colour count " + quotedText(text) + " is not a number");
        count = count * 10 + static_cast<unsigned>(c - '0');
    }
    if (text.empty())
        lines.fail("the colour count is missing");
    if (count == 0)
        lines.fail("the palette holds no colours");
    if (count > maxPaletteColours)
        lines.fail(tooManyColours(count));
    return count;
}

// "red green blue", with an optional fourth value (alpha) that is read and dropped.
PaletteEntry entry(const TextLines& lines, std::string_view field) {
    std::string_view rest = field;
    std::string_view words[4];
    for (std::string_view& word : words)
        word = nextWord(rest);
    if (words[2].empty() || !trimmed(rest).empty())
        lines.fail("expected three numbers (red green blue), found " + quotedText(trimmed(field)));
    PaletteEntry colour;
    colour.red = colourValue(lines, "red", words[0]);
    colour.green = colourValue(lines, "green", words[1]);
    colour.blue = colourValue(lines, "blue", words[2]);
    if (!words[3].empty())
        colourValue(lines, "alpha", words[3]);
    return colour;
}

} // namespace

PaletteColours readJascPalette(PaletteInput& input) {
    TextLines lines(input);
    const auto header = lines.next();
    if (!header)
        lines.failAtEnd("the file is empty");
    if (trimmed(*header) != "JASC-PAL")
        lines.fail("expected JASC-PAL, found " + quotedText(*header));
    if (!lines.next())
        lines.failAtEnd("the file ends before its version line");
    const auto countLine = lines.next();
    if (!countLine)
        lines.failAtEnd("the file ends before its colour count");
    const std::size_t count = colourCount(lines, *countLine);

    PaletteColours colours;
    colours.reserve(count);
    while (colours.size() < count) {
        const auto line = lines.next();
        if (!line)
            lines.failAtEnd("the file ends after " + std::to_string(colours.size()) + " of " +
                            std::to_string(count) + " colours");
        // A comma ends an entry as a line end does, as the desktop program reads it.
        std::string_view rest = *line;
        do {
            const std::size_t comma = rest.find(',');
            colours.push_back(entry(lines, rest.substr(0, comma)));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (comma == std::string_view::npos)
                break;
        } while (colours.size() < count);
    }
    return colours;
}

std::string writeJascPalette(const PaletteColours& colours, std::string_view) {
    std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
    for (const PaletteEntry& colour : colours) {
        text += std::to_string(colour.red) + ' ' + std::to_string(colour.green) + ' ' +
                std::to_string(colour.blue) + "\r\n";
    }
    return text;
}

} // namespace tintmill
