// The text formats' side of reading: the encoding a byte-order mark names, whether a start
// reads as text, the lines of a text palette (each bounded in length), the words and colour
// values on them, and the loop that reads a list of one colour a line. Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "input/palette_input.h"
#include "tintmill/types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tintmill {

// What a text file's byte-order mark says of its encoding.
enum class TextEncoding { utf8, utf16LittleEndian, utf16BigEndian };

struct ByteOrderMark {
    TextEncoding encoding = TextEncoding::utf8;
    std::size_t length = 0; // 0 when there is none
};

// The byte-order mark `start` begins with, if any.
ByteOrderMark byteOrderMark(std::string_view start);

// The start of a file as UTF-8 text without its byte-order mark, decoded when the mark says
// UTF-16.
std::string textOfStart(std::string_view bytes);

// Whether `text` (UTF-8) reads as lines of text: valid UTF-8 without control characters other
// than tabs and line ends, and one line end at least. When it is only the start of a file
// (not `whole`), a character cut off at its end is let pass.
bool isPrintableText(std::string_view text, bool whole);

// `text` as valid UTF-8, for a name read from a line: each byte that begins no character
// becomes U+FFFD.
std::string validUtf8(std::string_view text);

// The lines of a text palette: CR LF, LF and a lone CR each end one, the last may have no end.
// A UTF-8 byte-order mark before the first is dropped; after a UTF-16 one, the text is read
// as UTF-16 and the lines given as UTF-8. A line is refused beyond maxLength characters, so
// that no line, however long, is held or read to its end.
class TextLines {
public:
    static constexpr std::size_t maxLength = 1024;

    explicit TextLines(PaletteInput& input);

    // The next line without its end, or nothing at the end of the file. The view holds
    // until the next call.
    std::optional<std::string_view> next();

    // The number of the line last returned, counting from 1.
    int lineNumber() const { return m_line; }
    // The bytes of the file read so far.
    std::uint64_t offset() const { return m_input.offset(); }

    // "<name>, line N: <problem>" for the line last returned.
    [[noreturn]] void fail(const std::string& problem) const;
    // The same for the line after it, which the file ends before.
    [[noreturn]] void failAtEnd(const std::string& problem) const;

private:
    // The next byte of the text as UTF-8, or endOfFile; and the same without taking it.
    int nextByte() {
        if (m_encoding == TextEncoding::utf8)
            return m_input.next();
        return m_decoded.empty() && !decodeNext() ? PaletteInput::endOfFile : takeDecoded();
    }
    int peekByte() {
        if (m_encoding == TextEncoding::utf8)
            return m_input.peek();
        return m_decoded.empty() && !decodeNext()
                   ? PaletteInput::endOfFile
                   : static_cast<unsigned char>(m_decoded[m_decodedPos]);
    }
    int takeDecoded();
    // Decodes the next UTF-16 character into m_decoded; false at the end of the file.
    bool decodeNext();
    // The next UTF-16 code unit, -1 at the end, or -2 for a lone byte at the end.
    int nextUnit();

    PaletteInput& m_input;
    TextEncoding m_encoding = TextEncoding::utf8;
    std::string m_decoded; // UTF-8 of the character under way, from m_decodedPos on
    std::size_t m_decodedPos = 0;
    int m_heldUnit = noUnit; // a unit read ahead while looking for a low surrogate
    std::array<char, maxLength> m_buffer{};
    int m_line = 0;

    static constexpr int noUnit = -3;
};

// Spaces and tabs.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// `text` without blanks at either end.
std::string_view trimmed(std::string_view text);

// `text` made fit for one line of a text palette that TextLines reads back as it was written:
// valid UTF-8, control characters as "_" (tabs too unless `tabs`), no blanks at either end, and
// at most `room` bytes, cut between characters. `cut` tells whether it was shortened.
std::string lineText(std::string_view text, std::size_t room, bool tabs, bool& cut);

// What a text palette's writer says when lineText() cut names: `paletteName` whether the
// palette's was, `colourNames` how many colours' were; `whose` is e.g. "a GIMP palette's".
std::string namesCutNote(bool paletteName, std::size_t colourNames, std::string_view whose);

// `text` without the blanks and line ends it begins with.
std::string_view withoutLeadingSpace(std::string_view text);

// Whether `text` begins with `prefix`, in ASCII letters of either case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The first line that is not blank, trimmed; nothing when the file holds none.
std::optional<std::string_view> firstNonBlankLine(TextLines& lines);

// The next word of `text` (a run of characters other than blanks), removed from it with the
// blanks before it; empty when none is left.
std::string_view nextWord(std::string_view& text);

// A text palette is read no further than this: the most colours on lines of 256 characters,
// which GIMP's names leave room for. Past it, a file of endless blank lines or comments is
// refused rather than read to its end. It is as much as standard input may hold.
inline constexpr std::uint64_t maxTextPaletteSize = std::uint64_t{16} << 20;
// "the file is longer than 16 MiB, more than any palette file"
std::string textTooLong();

// A colour value as a text palette writes it: decimal 0-255 (as JASC-PAL reads it: an
// optional sign and fraction, rounded down). Fails naming `colour` on `lines`' current line.
unsigned char colourValue(const TextLines& lines, std::string_view colour, std::string_view text);

// The colours of a list of one colour a line, read from the lines left on `lines`:
// `colourOf(line)` gives a trimmed line's colour, or nothing for a line that holds none (blank,
// a comment, a name), and fails on one it cannot read. Refuses a list without colours, one
// past maxPaletteColours and a file past maxTextPaletteSize, whatever the format.
// A colour may be any type that `colourOf` gives in an optional (PaletteEntry, mostly).
template <typename ColourOf,
          typename Colour = typename std::invoke_result_t<ColourOf, std::string_view>::value_type>
std::vector<Colour> colourLines(TextLines& lines, ColourOf colourOf) {
    std::vector<Colour> colours;
    while (const auto line = lines.next()) {
        if (lines.offset() > maxTextPaletteSize)
            lines.fail(textTooLong());
        const std::optional<Colour> colour = colourOf(trimmed(*line));
        if (!colour)
            continue;
        if (colours.size() == maxPaletteColours)
            lines.fail(tooManyColours());
        colours.push_back(*colour);
    }
    if (colours.empty())
        lines.failAtEnd("the palette holds no colours");
    return colours;
}

} // namespace tintmill
