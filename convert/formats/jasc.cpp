// The JASC-PAL text palette: "JASC-PAL", "0100", "256", then one line "R G B" per entry,
// every line ended by CR LF.
#include "byte_source.h"
#include "format.h"
#include "jasc_number.h"
#include "palette_input.h"
#include "tintmill/file_error.h"

#include <array>
#include <cstdint>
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
        entry.red = colourValue(fieldLine, "red", field.red);
        entry.green = colourValue(fieldLine, "green", field.green);
        entry.blue = colourValue(fieldLine, "blue", field.blue);
        return entry;
    }

    void close() override { m_source.close(); }

private:
    // Consumes one character, counting lines: CR LF, a lone CR and a lone LF each end one.
    int nextChar() {
        const int c = m_source.next();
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

    unsigned char colourValue(int line, std::string_view colour, const ColourText& text) {
        const ParsedColour parsed = text.number.result();
        switch (parsed.status) {
        case ParsedColour::Status::ok:
            return parsed.value;
        case ParsedColour::Status::empty:
            fail(line, std::string(colour) + " value is empty");
        case ParsedColour::Status::notANumber:
            fail(line, std::string(colour) + " value " + text.text.quoted() + " is not a number");
        case ParsedColour::Status::outOfRange:
            break;
        }
        fail(line, std::string(colour) + " value " + text.text.quoted() + " is out of range 0-255");
    }

    [[noreturn]] void failNotThreeNumbers(int line, const Field& field) {
        fail(line, "expected three numbers separated by spaces, found " + field.whole.quoted());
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

} // namespace

// The command line's reader and writer (jasc_palette.cpp).
PaletteColours readJascPalette(PaletteInput& input);
std::string writeJascPalette(const PaletteColours& colours, std::string_view name);

extern const PaletteFormat jascFormat;
constinit const PaletteFormat jascFormat = makePaletteFormat<JascReader, JascWriter>(
    {.tag = FormatTag::JASC,
     .tagText = "JASC",
     .name = "jasc",
     .title = "JASC-PAL",
     .extension = ".pal"},
    {looksJasc, "JASC-PAL at its start", nullptr, readJascPalette, writeJascPalette, false});

} // namespace tintmill
