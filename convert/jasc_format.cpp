// The JASC-PAL text palette: "JASC-PAL", "0100", "256", then one line "R G B" per entry,
// every line ended by CR LF.
#include "convert/byte_source.h"
#include "convert/file_error.h"
#include "convert/format.h"
#include "convert/jasc_number.h"
#include "convert/replacement_file.h"

#include <string>

namespace tintmill {

namespace {

constexpr std::string_view jascHeader = "JASC-PAL\r\n0100\r\n256\r\n";
// Positions within a field are kept in a byte, so spaces past this position overflow it.
constexpr std::size_t maxSpacePosition = 255;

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
        const std::string field = readField();

        const std::size_t firstSpace = field.find(' ');
        if (firstSpace == std::string::npos)
            failNotThreeNumbers(fieldLine, field);
        if (firstSpace + 1 > maxSpacePosition)
            failTooLong(fieldLine, "red", field.substr(0, firstSpace));
        const std::size_t secondSpace = field.find(' ', firstSpace + 1);
        if (secondSpace == std::string::npos)
            failNotThreeNumbers(fieldLine, field);
        if (secondSpace + 1 > maxSpacePosition)
            failTooLong(fieldLine, "green",
                        field.substr(firstSpace + 1, secondSpace - firstSpace - 1));

        const std::string_view text = field;
        PaletteEntry entry;
        entry.red = colourValue(fieldLine, "red", text.substr(0, firstSpace));
        entry.green = colourValue(fieldLine, "green",
                                  text.substr(firstSpace + 1, secondSpace - firstSpace - 1));
        entry.blue = colourValue(fieldLine, "blue", text.substr(secondSpace + 1));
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
        while (m_source.peek() == ' ')
            nextChar();
        return m_line;
    }

    // A field runs to the end of its line or to a comma, whichever comes first.
    std::string readField() {
        std::string field;
        for (;;) {
            const int c = nextChar();
            if (c == ByteSource::endOfFile || c == '\r' || c == '\n' || c == ',')
                return field;
            field += static_cast<char>(c);
        }
    }

    unsigned char colourValue(int line, std::string_view colour, std::string_view text) {
        const ParsedColour parsed = parseColourValue(text);
        switch (parsed.status) {
        case ParsedColour::Status::ok:
            return parsed.value;
        case ParsedColour::Status::empty:
            fail(line, std::string(colour) + " value is empty");
        case ParsedColour::Status::notANumber:
            fail(line, std::string(colour) + " value " + quotedText(text) + " is not a number");
        case ParsedColour::Status::outOfRange:
            break;
        }
        fail(line, std::string(colour) + " value " + quotedText(text) + " is out of range 0-255");
    }

    [[noreturn]] void failNotThreeNumbers(int line, const std::string& field) {
        fail(line, "expected three numbers separated by spaces, found " + quotedText(field));
    }

    [[noreturn]] void failTooLong(int line, std::string_view colour, const std::string& text) {
        fail(line, std::string(colour) + " value " + quotedText(text) +
                       " is out of range 0-255 (it is " + std::to_string(text.size()) +
                       " characters long)");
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

class JascWriter final : public PaletteWriter {
public:
    explicit JascWriter(const std::filesystem::path& path) : m_file(path) {}

    void writeHeader() override { m_file.write(jascHeader); }

    void writeEntry(int, PaletteEntry entry) override {
        char line[16];
        char* out = appendDecimal(line, entry.red);
        *out++ = ' ';
        out = appendDecimal(out, entry.green);
        *out++ = ' ';
        out = appendDecimal(out, entry.blue);
        *out++ = '\r';
        *out++ = '\n';
        m_file.write({line, static_cast<std::size_t>(out - line)});
    }

    void close() override { m_file.commit(); }

private:
    ReplacementFile m_file;
};

} // namespace

const PaletteFormat jascFormat = makePaletteFormat<JascReader, JascWriter>(FormatTag::JASC);

} // namespace tintmill
