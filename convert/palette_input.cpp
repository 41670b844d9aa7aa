/*
 * Holds the byte-level and line-level helpers the palette readers share. PaletteInput reads from
 * given bytes or a file and phrases end-of-file and offset errors. TextLines splits that input
 * into lines and numbers them for messages. The remaining functions trim words, parse colour
 * values and build the readers' messages; every failure throws ConversionError prefixed with the
 * source's display name.
 */
#include "palette_input.h"

#include "jasc_number.h"
#include "tintmill/file_error.h"

namespace tintmill {

PaletteInput::PaletteInput(const PaletteSource& source) : m_name(displayName(source.path)) {
    // Given bytes take precedence; the path is then used only for messages.
    if (source.bytes)
        m_memory = *source.bytes;
    else
        m_file.emplace(source.path);
}

unsigned char PaletteInput::nextRequired(std::string_view needs) {
    const int byte = next();
    if (byte != endOfFile)
        return static_cast<unsigned char>(byte);
    // At the end of the file offset() is the count read, so the message reads "<name> is 3 bytes;
    // <needs>".
    const std::uint64_t size = offset();
    throw ConversionError(m_name + " is " + std::to_string(size) +
                          (size == 1 ? " byte; " : " bytes; ") + std::string(needs));
}

void PaletteInput::failAt(std::uint64_t offset, const std::string& problem) const {
    throw ConversionError(m_name + ", offset " + std::to_string(offset) + ": " + problem);
}

std::optional<std::string_view> TextLines::next() {
    std::size_t length = 0;
    if (m_line == 0) {
        // Before the first line only, the mark is read for as long as its bytes match.
        constexpr std::string_view mark = "\xEF\xBB\xBF";
        while (length < mark.size() && m_input.peek() == static_cast<unsigned char>(mark[length]))
            m_buffer[length++] = static_cast<char>(m_input.next());
        // A whole byte-order mark is dropped; what was read of a broken one starts the line.
        if (length == mark.size())
            length = 0;
    }
    // An empty input, or one holding only the mark, gives no lines, and a newline at the very end
    // adds no empty last line.
    if (length == 0 && m_input.peek() == PaletteInput::endOfFile)
        return std::nullopt;
    ++m_line;
    for (;;) {
        const int c = m_input.next();
        if (c == PaletteInput::endOfFile || c == '\n')
            break;
        // Both "\r\n" and a lone "\r" end a line.
        if (c == '\r') {
            if (m_input.peek() == '\n')
                m_input.next();
            break;
        }
        // A line of exactly maxLength characters is accepted; one more character fails, so the
        // buffer is never overrun.
        if (length == maxLength)
            fail("the line is longer than " + std::to_string(maxLength) + " characters");
        m_buffer[length++] = static_cast<char>(c);
    }
    return std::string_view(m_buffer.data(), length);
}

void TextLines::fail(const std::string& problem) const {
    throw ConversionError(m_input.name() + ", line " + std::to_string(m_line) + ": " + problem);
}

void TextLines::failAtEnd(const std::string& problem) const {
    // Names the line after the last one read, where a missing line was expected.
    throw ConversionError(m_input.name() + ", line " + std::to_string(m_line + 1) + ": " + problem);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view nextWord(std::string_view& text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

std::string tooManyColours(std::uint64_t count) {
    return "the palette holds " + std::to_string(count) + " colours; at most " +
           std::to_string(maxPaletteColours) + " can be converted";
}

std::string tooManyColours() {
    return "the palette holds more than " + std::to_string(maxPaletteColours) +
           " colours; at most " + std::to_string(maxPaletteColours) + " can be converted";
}

std::string textTooLong() {
    // ">> 20" gives whole MiB, rounded down.
    return "the file is longer than " + std::to_string(maxTextPaletteSize >> 20) +
           " MiB, more than any palette file";
}

unsigned char colourValue(const TextLines& lines, std::string_view colour, std::string_view text) {
    const ParsedColour parsed = parseColourValue(text);
    // Each fail() throws, so only ok returns; outOfRange falls through to the last fail().
    switch (parsed.status) {
    case ParsedColour::Status::ok:
        return parsed.value;
    case ParsedColour::Status::empty:
        lines.fail(std::string(colour) + " value is missing");
    case ParsedColour::Status::notANumber:
        lines.fail(std::string(colour) + " value " + quotedText(text) + " is not a number");
    case ParsedColour::Status::outOfRange:
        break;
    }
    lines.fail(std::string(colour) + " value " + quotedText(text) + " is out of range 0-255");
}

} // namespace tintmill
