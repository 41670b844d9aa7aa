/*
 * Reads a palette from bytes already in memory or from a file through ByteSource. The constructor
 * picks one by whether the source carries bytes, and next, read and offset follow the same choice,
 * so the readers see one stream either way. A failure names the source and, for a source that ends
 * too soon, its size.
 */
#include "input/palette_input.h"

#include "tintmill/file_error.h"

#include <algorithm>
#include <cstring>

namespace tintmill {

PaletteInput::PaletteInput(const PaletteSource& source) : m_name(displayName(source.path)) {
    if (source.bytes)
        m_memory = *source.bytes;
    else
        m_file.emplace(source.path);
}

unsigned char PaletteInput::nextRequired(std::string_view needs) {
    const int byte = next();
    if (byte != endOfFile)
        return static_cast<unsigned char>(byte);
    // At the end the offset is the count of bytes read, which is the size: a 3-byte file asked for
    // a fourth gives "is 3 bytes; ...".
    const std::uint64_t size = offset();
    throw ConversionError(m_name + " is " + std::to_string(size) +
                          (size == 1 ? " byte; " : " bytes; ") + std::string(needs));
}

std::uint32_t PaletteInput::nextBigEndian(int byteCount, std::string_view needs) {
    std::uint32_t value = 0;
    // Earlier bytes move up: 0x01 then 0x02 give 0x0102.
    for (int i = 0; i < byteCount; ++i)
        value = value << 8 | nextRequired(needs);
    return value;
}

std::size_t PaletteInput::read(unsigned char* into, std::size_t size) {
    if (!m_file) {
        // m_pos never passes the memory's size, so this copies what is left, and nothing at the
        // end.
        const std::size_t count = std::min(size, m_memory.size() - m_pos);
        std::memcpy(into, m_memory.data() + m_pos, count);
        m_pos += count;
        return count;
    }
    return m_file->take(into, size);
}

void PaletteInput::failAt(std::uint64_t offset, const std::string& problem) const {
    throw ConversionError(m_name + ", offset " + std::to_string(offset) + ": " + problem);
}

std::string tooManyColours(std::uint64_t count) {
    return "the palette holds " + std::to_string(count) + " colours; at most " +
           std::to_string(maxPaletteColours) + " can be converted";
}

std::string tooManyColours() {
    return "the palette holds more than " + std::to_string(maxPaletteColours) +
           " colours; at most " + std::to_string(maxPaletteColours) + " can be converted";
}

} // namespace tintmill
