#include "convert/jasc_number.h"

namespace tintmill {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

ParsedColour parseColourValue(std::string_view text) {
    using Status = ParsedColour::Status;
    text = trimSpaces(text);
    if (text.empty())
        return {Status::empty};

    std::size_t pos = 0;
    const bool negative = text[pos] == '-';
    if (text[pos] == '-' || text[pos] == '+')
        ++pos;

    // The whole part is accumulated with a cap, so any number of digits is safe.
    unsigned wholePart = 0;
    std::size_t wholeDigits = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos, ++wholeDigits)
        wholePart = wholePart > 255 ? 256 : wholePart * 10 + static_cast<unsigned>(text[pos] - '0');

    bool fractionIsZero = true;
    std::size_t fractionDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        for (++pos; pos < text.size() && isDigit(text[pos]); ++pos, ++fractionDigits)
            fractionIsZero = fractionIsZero && text[pos] == '0';
    }
    if (pos != text.size() || wholeDigits + fractionDigits == 0)
        return {Status::notANumber};

    // Rounding down: a negative number is below 0 unless it is exactly zero.
    if (negative && (wholePart != 0 || !fractionIsZero))
        return {Status::outOfRange};
    if (wholePart > 255)
        return {Status::outOfRange};
    return {Status::ok, static_cast<unsigned char>(wholePart)};
}

} // namespace tintmill
