// JASC-PAL as the command line reads it: the forms other programs write (any line ends, a
// byte-order mark, any version, the colour count honoured, tabs, an alpha column), and
// written with the palette's own count. A file the desktop program reads gives the same
// palette here.
#include "format.h"
#include "palette_input.h"
#include "tintmill/file_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace tintmill {

namespace {

// The count line: 1 to 256, with an optional sign as a value may have.
std::size_t colourCount(const TextLines& lines, std::string_view text) {
    text = trimmed(text);
    if (text.empty())
        lines.fail("the colour count is missing");
    std::string_view digits = text;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        lines.fail("the colour count " + quotedText(text) + " is not a number");
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.empty())
        lines.fail("the palette holds no colours");
    if (negative)
        lines.fail("the colour count " + quotedText(text) + " is negative");
    // However many digits, only whether it is above the limit matters.
    if (digits.size() > 18)
        lines.fail("the colour count " + quotedText(text) + " is more than " +
                   std::to_string(maxPaletteColours) + ", the most that can be converted");
    std::uint64_t count = 0;
    for (const char c : digits)
        count = count * 10 + static_cast<unsigned>(c - '0');
    if (count > maxPaletteColours)
        lines.fail(tooManyColours(count));
    return static_cast<std::size_t>(count);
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
    const auto header = firstNonBlankLine(lines);
    if (!header)
        lines.failAtEnd("the file is empty");
    if (!startsWithIgnoringCase(*header, "JASC-PAL") || header->size() != 8)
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

namespace {

// "0" to "255", each followed by its length: three bytes are copied and the end moved on by
// the length, which beats working out the digits of each of a batch's hundreds of thousands
// of values.
constexpr auto decimalText = [] {
    std::array<std::array<char, 4>, 256> table{};
    for (unsigned value = 0; value < table.size(); ++value) {
        auto& text = table[value];
        const unsigned length = value >= 100 ? 3 : value >= 10 ? 2 : 1;
        for (unsigned rest = value, at = length; at > 0; rest /= 10)
            text[--at] = static_cast<char>('0' + rest % 10);
        text[3] = static_cast<char>(length);
    }
    return table;
}();

char* writeValue(char* at, unsigned char value) {
    const auto& text = decimalText[value];
    std::memcpy(at, text.data(), 3);
    return at + text[3];
}

} // namespace

std::string writeJascPalette(const PaletteColours& colours, std::string_view) {
    const std::string header = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
    constexpr std::size_t longestLine = std::string_view("255 255 255\r\n").size();
    std::string text(header.size() + colours.size() * longestLine, '\0');
    char* end = std::copy(header.begin(), header.end(), text.data());
    for (const PaletteEntry& colour : colours) {
        end = writeValue(end, colour.red);
        *end++ = ' ';
        end = writeValue(end, colour.green);
        *end++ = ' ';
        end = writeValue(end, colour.blue);
        *end++ = '\r';
        *end++ = '\n';
    }
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

} // namespace tintmill
