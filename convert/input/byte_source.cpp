/*
 * Implements ByteSource, which opens a regular file through the os layer and serves its bytes
 * through a 4096-byte buffer, counting the bytes consumed in m_offset for messages. read() is the
 * only call that reaches the file: it adds to m_read and sets m_atEnd, which refill(), take() and
 * start() check so they stop without an extra read. start() fills the buffer without consuming, so
 * it must come before any byte is taken, and rewind() resets every counter for a second walk.
 */
#include "input/byte_source.h"

#include "tintmill/file_error.h"
#include "tintmill/types.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tintmill {

ByteSource::ByteSource(std::filesystem::path path) : m_path(std::move(path)) {
    std::error_code error;
    os::FileKind kind = os::FileKind::regular;
    // The kind is checked before the handle, so a folder or other non-regular file gets its own
    // sentence rather than the system's error.
    const auto file = os::openForReading(m_path, kind, error, &m_sizeAtOpen);
    // A folder gets a plainer message than each system's own.
    if (kind == os::FileKind::folder)
        throw ConversionError(displayName(m_path) + " is a folder, not a palette file");
    if (kind == os::FileKind::other)
        throw ConversionError(displayName(m_path) + " is not a regular file");
    if (!file)
        throwFileError("open", m_path, error);
    m_file = *file;
    m_open = true;
}

ByteSource::~ByteSource() {
    close();
}

std::size_t ByteSource::read(unsigned char* into, std::size_t size) {
    std::error_code error;
    const std::size_t got = os::readSome(m_file, into, size, error);
    if (error)
        throwFileError("read", m_path, error);
    // m_read counts bytes fetched from the file, including bytes still in the buffer. For a
    // 10-byte file and a 4096-byte request, got is 10, m_read is 10 and equals m_sizeAtOpen, so
    // m_atEnd is set with no further read.
    m_read += got;
    // A regular file gives less than asked only at its end: once that is the size it had on
    // opening, a read more to hear of the end would tell nothing new.
    m_atEnd = got == 0 || (got < size && m_read == m_sizeAtOpen);
    return got;
}

bool ByteSource::refill() {
    if (!m_open || m_atEnd)
        return false;
    m_end = read(m_buffer.data(), m_buffer.size());
    m_pos = 0;
    return m_end > 0;
}

std::size_t ByteSource::take(unsigned char* into, std::size_t size) {
    // Drains the buffer first. With 100 bytes buffered and 5000 asked, 100 are copied, then the
    // remaining 4900 (at least bufferSize) are read directly.
    std::size_t count = std::min(size, m_end - m_pos);
    std::memcpy(into, m_buffer.data() + m_pos, count);
    m_pos += count;
    // Large reads go straight into `into`; small ones through the buffer.
    while (count < size && m_open && !m_atEnd) {
        if (size - count >= m_buffer.size()) {
            const std::size_t got = read(into + count, size - count);
            if (got == 0)
                break;
            count += got;
        } else {
            if (!refill())
                break;
            // refill() has set m_pos to 0; moving m_pos past `part` leaves any rest in the buffer
            // for next().
            const std::size_t part = std::min(size - count, m_end);
            std::memcpy(into + count, m_buffer.data(), part);
            m_pos = part;
            count += part;
        }
    }
    m_offset += count;
    return count;
}

void ByteSource::rewind() {
    std::error_code error;
    os::rewindFile(m_file, error);
    if (error)
        throwFileError("read", m_path, error);
    m_pos = m_end = 0;
    m_offset = m_read = 0;
    m_atEnd = false;
}

std::string_view ByteSource::start(std::size_t size) {
    size = std::min(size, m_buffer.size());
    // Appends after m_end and leaves m_pos unchanged, so next() later returns these same bytes.
    while (m_open && !m_atEnd && m_end < size)
        m_end += read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    return {reinterpret_cast<const char*>(m_buffer.data()), std::min(size, m_end)};
}

unsigned char ByteSource::nextRequired(std::string_view formatNeeds, std::uint64_t requiredSize) {
    const int byte = next();
    if (byte != endOfFile)
        return static_cast<unsigned char>(byte);
    // At the end, m_offset is the number of bytes consumed, which is the file's size.
    std::string message = displayName(m_path) + " is " + std::to_string(m_offset) +
                          (m_offset == 1 ? " byte; " : " bytes; ");
    message += formatNeeds;
    message += ' ';
    message += std::to_string(requiredSize);
    throw ConversionError(message);
}

void ByteSource::close() {
    // The m_open guard lets an explicit close() and the destructor's close() run together, closing
    // the handle only once.
    if (m_open) {
        os::closeQuietly(m_file);
        m_open = false;
    }
}

} // namespace tintmill
