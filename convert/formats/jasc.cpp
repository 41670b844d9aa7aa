// The JASC-PAL text palette: "JASC-PAL", "0100", "256", then one line "R G B" per entry,
// every line ended by CR LF.
#include "formats/format.h"
#include "input/byte_source.h"
#include "input/colour_number.h"
#include "input/text_lines.h"
#include "tintmill/file_error.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace tintmill {

namespace {

constexpr std::string_view jascHeader = "JASC-PAL\r\n0100\r\n256\r\n";
// "255 255 255" is 11 characters; these limits leave room for any sensible padding and
// fractions, and bound the time spent on a hostile file (a huge sparse one reads as zeros).
constexpr std::uint64_t maxFieldLength = 64;
constexpr std::uint64_t maxLeadingSpaces = 64;

// The start of a text that may be any length, kept for a message, and its length.
class Excerpt {
public:
    void add(char c) {
        if (m_kept < m_start.size())
            m_start[m_kept++] = c;
        ++m_length;
    }
    std::string quoted() const { return quotedText({m_start.data(), m_kept}, m_length); }
    std::uint64_t length() const { return m_length; }

private:
    std::array<char, maxQuoted> m_start{};
    std::size_t m_kept = 0;
    std::uint64_t m_length = 0;
};

// One colour of a field: its text for messages, its number as it is read.
struct ColourText {
    Excerpt text;
    ColourNumberReader number;

    void add(char c) {
        text.add(c);
        number.add(c);
    }
};

// A field read as it streams past, in constant memory: "red green blue", where red and
// green end at the first and second space and blue is all the rest.
struct Field {
    Excerpt whole;
    // The line the field ends on, up to that end: more than the field where the header's
    // skip or leading spaces took its start.
    Excerpt line;
    std::uint64_t lineInHeader = 0; // characters of that line the header's skip took
    int spaces = 0;
    ColourText red;
    ColourText green;
    ColourText blue;

    void add(char c) {
        whole.add(c);
        if (spaces < 2 && c == ' ') {
            ++spaces;
            return;
        }
        (spaces == 0 ? red : spaces == 1 ? green : blue).add(c);
    }
};

class JascReader final : public PaletteReader {
public:
    explicit JascReader(const std::filesystem::path& path) : m_source(path) {}

    // The header is skipped by its length alone, never parsed; only a failure later on
    // looks back at it, to explain why the rest did not line up.
    void skipHeader() override {
        std::string header;
        for (std::size_t i = 0; i < jascHeader.size(); ++i) {
            const int c = nextChar();
            if (c != '\r' && c != '\n')
                ++m_lineInHeader;
            if (c == ByteSource::endOfFile) {
                m_headerIsStandard = false;
                fail(m_line, "the file ends inside its header");
            }
            header += static_cast<char>(c);
        }
        m_headerIsStandard = header == jascHeader;
    }

    PaletteEntry readEntry(int index) override {
        const int fieldLine = skipToField();
        if (m_source.peek() == ByteSource::endOfFile)
            fail(fieldLine, "the file ends after " + std::to_string(index) + " of 256 colours");
        const Field field = readField();

        if (field.spaces < 2)
            failNotThreeNumbers(fieldLine, field);

        PaletteEntry entry;
        entry.red = colourValue(fieldLine, "red", field, field.red);
        entry.green = colourValue(fieldLine, "green", field, field.green);
        entry.blue = colourValue(fieldLine, "blue", field, field.blue);
        return entry;
    }

    void close() override { m_source.close(); }

private:
    // Consumes one character, counting lines: CR LF, a lone CR and a lone LF each end one.
    int nextChar() {
        const int c = m_source.next();
        if (c == '\r' || c == '\n') {
            m_lineText = {};
            m_lineInHeader = 0;
        } else if (c != ByteSource::endOfFile) {
            m_lineText.add(static_cast<char>(c));
        }
        if (c == '\r') {
            ++m_line;
        } else if (c == '\n' && !m_afterCR) {
            ++m_line;
        }
        m_afterCR = c == '\r';
        return c;
    }

    // Moves past the LF of a CR LF that ended the previous field, and past leading spaces.
    // Returns the line the field is on.
    int skipToField() {
        if (m_afterCR && m_source.peek() == '\n')
            nextChar();
        for (std::uint64_t spaces = 0; m_source.peek() == ' '; ++spaces) {
            if (spaces == maxLeadingSpaces)
                fail(m_line, "more than " + std::to_string(maxLeadingSpaces) +
                                 " spaces before a colour entry");
            nextChar();
        }
        return m_line;
    }

    // A field runs to the end of its line or to a comma, whichever comes first.
    Field readField() {
        Field field;
        for (;;) {
            // The line as it stands before its end is consumed.
            field.line = m_lineText;
            field.lineInHeader = m_lineInHeader;
            const int c = nextChar();
            if (c == ByteSource::endOfFile || c == '\r' || c == '\n' || c == ',')
                return field;
            if (field.whole.length() == maxFieldLength) {
                field.whole.add(static_cast<char>(c));
                fail(m_line, "colour entry " + field.whole.quoted() + " is longer than " +
                                 std::to_string(maxFieldLength) + " characters");
            }
            field.add(static_cast<char>(c));
        }
    }

    unsigned char colourValue(int line, std::string_view colour, const Field& field,
                              const ColourText& text) {
        const ParsedColour parsed = text.number.result();
        switch (parsed.status) {
        case ParsedColour::Status::ok:
            return parsed.value;
        case ParsedColour::Status::empty:
            fail(line, std::string(colour) + " value is empty" + wholeLine(field));
        case ParsedColour::Status::notANumber:
            fail(line, std::string(colour) + " value " + text.text.quoted() + " is not a number" +
                           wholeLine(field));
        case ParsedColour::Status::outOfRange:
            break;
        }
        fail(line, std::string(colour) + " value " + text.text.quoted() + " is out of range 0-255" +
                       wholeLine(field));
    }

    [[noreturn]] void failNotThreeNumbers(int line, const Field& field) {
        fail(line, "expected three numbers separated by spaces, found " + field.whole.quoted() +
                       wholeLine(field));
    }

    // What the line really holds, where the field is only part of it: " in the line
    // "205 205 172", whose first 4 characters were read as the end of the 21-character
    // header".
    static std::string wholeLine(const Field& field) {
        if (field.line.length() == field.whole.length())
            return {};
        std::string note = " in the line " + field.line.quoted();
        if (field.lineInHeader > 0)
            note += ", whose first " + std::to_string(field.lineInHeader) +
                    (field.lineInHeader == 1 ? " character was" : " characters were") +
                    " read as the end of the " + std::to_string(jascHeader.size()) +
                    "-character header";
        return note;
    }

    [[noreturn]] void fail(int line, const std::string& problem) {
        std::string message =
            displayName(m_source.path()) + ", line " + std::to_string(line) + ": " + problem;
        if (!m_headerIsStandard)
            message += ". Only 256-colour JASC-PAL files with CR LF line ends can be read";
        throw ConversionError(message);
    }

    ByteSource m_source;
    int m_line = 1;
    Excerpt m_lineText;               // the current line so far
    std::uint64_t m_lineInHeader = 0; // of which the header's skip took this many characters
    bool m_afterCR = false;
    bool m_headerIsStandard = true;
};

// A byte in decimal without leading zeros; at most three digits.
char* appendDecimal(char* out, unsigned char value) {
    if (value >= 100)
        *out++ = static_cast<char>('0' + value / 100);
    if (value >= 10)
        *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

class JascWriter final : public ReplacingWriter {
public:
    using ReplacingWriter::ReplacingWriter;

    void writeHeader() override { write(jascHeader); }

    void writeEntry(int, PaletteEntry entry) override {
        char line[16];
        char* out = appendDecimal(line, entry.red);
        *out++ = ' ';
        out = appendDecimal(out, entry.green);
        *out++ = ' ';
        out = appendDecimal(out, entry.blue);
        *out++ = '\r';
        *out++ = '\n';
        write({line, static_cast<std::size_t>(out - line)});
    }
};

// "JASC-PAL" in either case at the start, after a byte-order mark and blanks.
bool looksJasc(const FileStart& start) {
    return startsWithIgnoringCase(withoutLeadingSpace(start.text), "JASC-PAL");
}

// JASC-PAL as the command line reads it: the forms other programs write (any line ends, a
// byte-order mark, any version, the colour count honoured, tabs, an alpha column), and
// written with the palette's own count. A file the desktop program reads gives the same
// palette here.

// The count line: 1 to maxPaletteColours, with an optional sign as a value may have.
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

std::string writeJascPalette(const PaletteColours& colours, const WriteOptions&) {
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

} // namespace

extern const PaletteFormat jascFormat;
constinit const PaletteFormat jascFormat = makePaletteFormat<JascReader, JascWriter>(
    {.tag = FormatTag::JASC,
     .tagText = "JASC",
     .name = "jasc",
     .title = "JASC-PAL",
     .extension = ".pal"},
    {looksJasc, "JASC-PAL at its start", nullptr, readJascPalette, writeJascPalette, false});

} // namespace tintmill
