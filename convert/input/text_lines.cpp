/*
 * Gives the text formats their reading of characters and lines. It covers the encoding a
 * byte-order mark names, the start of a file as UTF-8 for detection, checking and cleaning UTF-8,
 * and TextLines. After a UTF-16 mark, TextLines' nextByte and peekByte serve bytes out of
 * m_decoded. decodeNext refills m_decoded one character at a time through nextUtf16 and nextUnit,
 * and m_heldUnit carries a unit read ahead from one call to the next. next() copies a line's bytes
 * into the fixed buffer, so each call overwrites the view the previous one returned.
 */
#include "input/text_lines.h"

#include "input/colour_number.h"
#include "input/utf8.h"
#include "tintmill/file_error.h"
#include "tintmill/text_paths.h"

#include <algorithm>
#include <utility>

namespace tintmill {

ByteOrderMark byteOrderMark(std::string_view start) {
    if (start.starts_with("\xEF\xBB\xBF"))
        return {TextEncoding::utf8, 3};
    if (start.starts_with("\xFF\xFE"))
        return {TextEncoding::utf16LittleEndian, 2};
    if (start.starts_with("\xFE\xFF"))
        return {TextEncoding::utf16BigEndian, 2};
    // No mark reads as UTF-8 of length 0, so nothing is skipped and the bytes are taken as they
    // are.
    return {};
}

namespace {

// The next UTF-16 character of `nextUnit`'s units (-1 at their end, -2 for a lone byte), or
// -1 at the end. A lone surrogate is U+FFFD; `held` keeps the unit that broke off a pair.
template <typename NextUnit> long nextUtf16(NextUnit&& nextUnit, int& held, int noUnit) {
    // A held unit is taken before a new one, so a unit read ahead while looking for a low
    // surrogate is decoded on the next call rather than lost.
    const auto take = [&] { return held != noUnit ? std::exchange(held, noUnit) : nextUnit(); };
    const int unit = take();
    if (unit == -1)
        return -1;
    // A negative unit here is -2, a lone byte at the end; it and a low surrogate with no high one
    // before it each become one U+FFFD.
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
        return replacementCharacter;
    if (unit < 0xD800 || unit > 0xDBFF)
        return unit;
    const int low = take();
    if (low >= 0xDC00 && low <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    // The end (-1) is not held, so the next call meets it again by itself. A -2 is held, so a high
    // surrogate followed by a lone byte yields U+FFFD twice: once here and once when the held -2
    // is taken.
    if (low != -1)
        held = low;
    return replacementCharacter;
}

} // namespace

std::string textOfStart(std::string_view bytes) {
    const ByteOrderMark mark = byteOrderMark(bytes);
    bytes.remove_prefix(mark.length);
    if (mark.encoding == TextEncoding::utf8)
        return std::string(bytes);
    const bool bigEndian = mark.encoding == TextEncoding::utf16BigEndian;
    std::size_t pos = 0;
    const auto nextUnit = [&]() -> int {
        if (pos == bytes.size())
            return -1;
        // A single byte left over gives -2 once, and the advanced position makes the following
        // call return -1.
        if (pos + 1 == bytes.size()) {
            ++pos;
            return -2;
        }
        const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        const int unit =
            bigEndian ? byteAt(pos) << 8 | byteAt(pos + 1) : byteAt(pos + 1) << 8 | byteAt(pos);
        pos += 2;
        return unit;
    };
    std::string text;
    // The sentinel passed to nextUtf16 must differ from -1, -2 and every 16-bit unit.
    int held = -3;
    for (long c; (c = nextUtf16(nextUnit, held, -3)) != -1;)
        appendUtf8(text, static_cast<char32_t>(c));
    return text;
}

namespace {

// What begins at a byte of UTF-8 text: a whole valid character of `length` bytes, a valid
// beginning that the text ends before (`cutOff`), or neither (length 0).
struct Utf8Character {
    std::size_t length;
    bool cutOff;
};

// `i` must be within `text`. Continuation bytes 0x80-0xBF, C0, C1 and F5-FF as leads all fall to
// length 0.
Utf8Character characterAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80)
        return {1, false};
    // The length the lead byte announces, and the second byte's range that rules out
    // overlong forms, surrogates and values above U+10FFFF.
    std::size_t length = 0;
    unsigned char lowest = 0x80;
    unsigned char highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
        // For example, ED A0 80 would encode the surrogate U+D800, and its second byte is above
        // 0x9F.
        highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        // cutOff is reported only when every byte before the end was valid; a bad byte earlier
        // gives plain length 0.
        if (i + k == text.size())
            return {0, true};
        const auto next = static_cast<unsigned char>(text[i + k]);
        if (next < (k == 1 ? lowest : 0x80) || next > (k == 1 ? highest : 0xBF))
            return {0, false};
    }
    return {length, false};
}

} // namespace

std::string validUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    // Each byte that begins no character becomes one U+FFFD, and the scan moves on by a single
    // byte. For example, "\xE2(" becomes U+FFFD "(", since "(" is checked again as a lead.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = characterAt(text, i).length;
        if (length == 0) {
            appendUtf8(valid, replacementCharacter);
            ++i;
        } else {
            valid += text.substr(i, length);
            i += length;
        }
    }
    return valid;
}

std::string lineText(std::string_view text, std::size_t room, bool tabs, bool& cut) {
    std::string line = validUtf8(trimmed(text));
    // The mapping works byte by byte, which keeps the UTF-8 valid: bytes below 0x20 and 0x7F never
    // occur inside a multi-byte character.
    for (char& c : line) {
        if ((static_cast<unsigned char>(c) < 0x20 || c == 0x7f) && !(tabs && c == '\t'))
            c = '_';
    }
    cut = line.size() > room;
    if (cut) {
        std::size_t end = room;
        // The cut steps back over continuation bytes so that it lands on the start of a character.
        // With room 5 and "abcdé", where é is C3 A9 at bytes 4-5, line[5] is A9, so the line is
        // cut to "abcd".
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            --end;
        line.resize(end);
    }
    // Trimmed again because a cut can leave blanks at the new end.
    return std::string(trimmed(line));
}

std::string namesCutNote(bool paletteName, std::size_t colourNames, std::string_view whose) {
    std::string what = paletteName ? "the palette's name" : "";
    if (colourNames > 0) {
        what += paletteName ? " and " : "";
        what += std::to_string(colourNames) + (colourNames == 1 ? " colour name" : " colour names");
    }
    // For example, (true, 2) gives "the palette's name and 2 colour names are cut short: ..." and
    // (false, 1) gives "1 colour name is cut short: ...".
    const bool many = (paletteName && colourNames > 0) || colourNames > 1;
    return what + (many ? " are" : " is") + " cut short: " + std::string(whose) +
           " lines hold at most " + std::to_string(TextLines::maxLength) + " characters";
}

bool isPrintableText(std::string_view text, bool whole) {
    bool anyLineEnd = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead == '\n' || lead == '\r')
                anyLineEnd = true;
            else if ((lead < 0x20 && lead != '\t') || lead == 0x7F)
                return false;
            ++i;
            continue;
        }
        const Utf8Character character = characterAt(text, i);
        // A cut-off character can only come at the very end of the text. It is let pass for a
        // start that has already shown a line end, and never for a whole file.
        if (character.cutOff)
            return !whole && anyLineEnd;
        if (character.length == 0)
            return false;
        // U+FFFD stands for what was no character: decoded UTF-16 that was not text.
        if (text.substr(i, character.length) == "\xEF\xBF\xBD")
            return false;
        i += character.length;
    }
    return anyLineEnd;
}

TextLines::TextLines(PaletteInput& input) : m_input(input) {
    // A mark is looked for only at offset 0. An input already read into is read on as UTF-8 from
    // where it stands; otherwise the mark's bytes are taken here so that the first line begins
    // after them.
    if (m_input.offset() != 0)
        return;
    const ByteOrderMark mark = byteOrderMark(m_input.start(3));
    m_encoding = mark.encoding;
    for (std::size_t i = 0; i < mark.length; ++i)
        m_input.next();
}

// Must be called only when m_decoded holds a byte. Once the last byte of the character is taken,
// m_decoded is emptied, which is what tells nextByte and peekByte to decode the next character.
int TextLines::takeDecoded() {
    const auto byte = static_cast<unsigned char>(m_decoded[m_decodedPos++]);
    if (m_decodedPos == m_decoded.size()) {
        m_decoded.clear();
        m_decodedPos = 0;
    }
    return byte;
}

int TextLines::nextUnit() {
    const int first = m_input.next();
    if (first == PaletteInput::endOfFile)
        return -1;
    const int second = m_input.next();
    if (second == PaletteInput::endOfFile)
        return -2;
    return m_encoding == TextEncoding::utf16BigEndian ? first << 8 | second : second << 8 | first;
}

bool TextLines::decodeNext() {
    // Only one character is decoded per call, so m_decoded never holds more than one character's
    // UTF-8 bytes.
    const long c = nextUtf16([this] { return nextUnit(); }, m_heldUnit, noUnit);
    if (c == -1)
        return false;
    appendUtf8(m_decoded, static_cast<char32_t>(c));
    return true;
}

std::optional<std::string_view> TextLines::next() {
    // Peeking first means text ending in a line end gives no extra empty line: "a\n" is one line
    // and "a\nb" is two.
    if (peekByte() == PaletteInput::endOfFile)
        return std::nullopt;
    // The count is raised before reading, so a fail() during the line names that line.
    ++m_line;
    std::size_t length = 0;
    for (;;) {
        const int c = nextByte();
        if (c == PaletteInput::endOfFile || c == '\n')
            break;
        if (c == '\r') {
            if (peekByte() == '\n')
                nextByte();
            break;
        }
        // The limit counts the line's UTF-8 bytes. A line of exactly maxLength bytes fits, and one
        // more byte fails without the rest of the line being read.
        if (length == maxLength)
            fail("the line is longer than " + std::to_string(maxLength) + " characters");
        m_buffer[length++] = static_cast<char>(c);
    }
    return std::string_view(m_buffer.data(), length);
}

void TextLines::fail(const std::string& problem) const {
    throw ConversionError(m_input.name() + ", line " + std::to_string(m_line) + ": " + problem);
}

// Names the line after the last one returned. For example, colourLines uses this when the file
// ends without any colour.
void TextLines::failAtEnd(const std::string& problem) const {
    throw ConversionError(m_input.name() + ", line " + std::to_string(m_line + 1) + ": " + problem);
}

std::string_view trimmed(std::string_view text) {
    // Only spaces and tabs are trimmed; withoutLeadingSpace also drops CR and LF.
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view withoutLeadingSpace(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::optional<std::string_view> firstNonBlankLine(TextLines& lines) {
    // Lines are taken up to and including the one returned, and the view it returns holds only
    // until lines.next() is called again.
    while (const auto line = lines.next()) {
        if (!trimmed(*line).empty())
            return trimmed(*line);
    }
    return std::nullopt;
}

std::string_view nextWord(std::string_view& text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    std::size_t end = 0;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    // For example, " ab c" yields "ab" and leaves " c".
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

std::string textTooLong() {
    return "the file is longer than " + std::to_string(maxTextPaletteSize >> 20) +
           " MiB, more than any palette file";
}

unsigned char colourValue(const TextLines& lines, std::string_view colour, std::string_view text) {
    const ParsedColour parsed = parseColourValue(text);
    // Each fail() throws, so no case falls through. outOfRange breaks to the last fail(), which
    // also ends the function without a return.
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
