/*
 * Turns a colour value's text into a byte, or into the reason it is not one. parseColourValue
 * reads a plain value of one to three digits at once and hands anything else to
 * ColourNumberReader, which is fed each character through add and then asked once through result.
 * The reader keeps only its stage, the sign, a capped whole part and whether every fraction digit
 * is zero.
 */
#include "input/colour_number.h"

namespace tintmill {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void ColourNumberReader::add(char c) {
    switch (m_stage) {
    case Stage::leadingSpaces:
        if (c == ' ') {
            return;
        } else if (c == '-' || c == '+') {
            m_negative = c == '-';
            m_stage = Stage::afterSign;
            return;
        }
        // Any other first character is read as the number's start, so "7" or ".5" need no leading
        // space.
        [[fallthrough]];
    case Stage::afterSign:
    case Stage::whole:
        if (isDigit(c)) {
            // Past 255 the whole part stays at 256: "99999" goes 9, 99, 999, then 256 and 256, so
            // no length overflows it.
            m_whole = m_whole > 255 ? 256 : m_whole * 10 + static_cast<unsigned>(c - '0');
            m_anyDigit = true;
            m_stage = Stage::whole;
        } else if (c == '.') {
            m_stage = Stage::afterPoint;
        } else if (c == ' ' && m_stage == Stage::whole) {
            m_stage = Stage::trailingSpaces;
        } else {
            m_stage = Stage::invalid;
        }
        return;
    case Stage::afterPoint:
        if (isDigit(c)) {
            m_anyDigit = true;
            m_fractionIsZero = m_fractionIsZero && c == '0';
        } else {
            m_stage = c == ' ' ? Stage::trailingSpaces : Stage::invalid;
        }
        return;
    case Stage::trailingSpaces:
        if (c != ' ')
            m_stage = Stage::invalid;
        return;
    case Stage::invalid:
        return;
    }
}

ParsedColour ColourNumberReader::result() const {
    using Status = ParsedColour::Status;
    // Only spaces, or nothing, were given.
    if (m_stage == Stage::leadingSpaces)
        return {Status::empty};
    // "+", "." and "-." hold no digit.
    if (m_stage == Stage::invalid || !m_anyDigit)
        return {Status::notANumber};
    // Rounding down: a negative number is below 0 unless it is exactly zero.
    if (m_negative && (m_whole != 0 || !m_fractionIsZero))
        return {Status::outOfRange};
    if (m_whole > 255)
        return {Status::outOfRange};
    return {Status::ok, static_cast<unsigned char>(m_whole)};
}

ParsedColour parseColourValue(std::string_view text) {
    // Nearly every value is one to three digits, read here at once; a batch reads hundreds
    // of thousands of them. Anything else goes through the reader.
    if (!text.empty() && text.size() <= 3) {
        unsigned value = 0;
        for (const char c : text)
            value = isDigit(c) ? value * 10 + static_cast<unsigned>(c - '0') : 256;
        if (value <= 255)
            return {ParsedColour::Status::ok, static_cast<unsigned char>(value)};
    }
    ColourNumberReader reader;
    for (const char c : text)
        reader.add(c);
    return reader.result();
}

} // namespace tintmill
