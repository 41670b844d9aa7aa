/*
 * Reads a palette file through a fixed buffer. The constructor opens it and words folders and
 * special files plainly, start() fills the buffer's beginning for telling the format, refill()
 * fetches later chunks, and nextRequired() turns a short file into a message giving its size.
 * close() may be called early; the destructor calls it too.
 */
#include "byte_source.h"

#include "tintmill/file_error.h"
#include "tintmill/pass.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tintmill {

ByteSource::ByteSource(std::filesystem::path path) : m_path(std::move(path)) {
    std::error_code error;
    os::FileKind kind = os::FileKind::regular;
    const auto file = os::openForReading(m_path, kind, error);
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

bool ByteSource::refill() {
    // Once start() has met the end of the file, the buffer held all of it.
    if (!m_open || m_startIsWhole)
        return false;
    std::error_code error;
    m_end = os::readSome(m_file, m_buffer.data(), m_buffer.size(), error);
    m_pos = 0;
    if (error)
        throwFileError("read", m_path, error);
    return m_end > 0;
}

std::string_view ByteSource::start(std::size_t size) {
    size = std::min(size, m_buffer.size());
    // This loops because one read may return fewer bytes than asked. A read of zero marks the end
    // of the file and means the buffer now holds all of it.
    while (m_open && !m_startIsWhole && m_end < size) {
        std::error_code error;
        const std::size_t got =
            os::readSome(m_file, m_buffer.data() + m_end, m_buffer.size() - m_end, error);
        if (error)
            throwFileError("read", m_path, error);
        m_startIsWhole = got == 0;
        m_end += got;
    }
    // The result is shorter than `size` when the file is: a 10-byte file asked for 64 gives 10
    // bytes.
    return {reinterpret_cast<const char*>(m_buffer.data()), std::min(size, m_end)};
}

unsigned char ByteSource::nextRequired(std::string_view formatNeeds, std::uint64_t requiredSize) {
    const int byte = next();
    if (byte != endOfFile)
        return static_cast<unsigned char>(byte);
    // m_offset gives the file's size here, as in "x.pal is 1 byte; " followed by the format's need
    // and the required size.
    std::string message = displayName(m_path) + " is " + std::to_string(m_offset) +
                          (m_offset == 1 ? " byte; " : " bytes; ");
    message += formatNeeds;
    message += ' ';
    message += std::to_string(requiredSize);
    throw ConversionError(message);
}

void ByteSource::close() {
    if (m_open) {
        // m_open guards against closing twice, since the destructor calls close() again.
        os::closeQuietly(m_file);
        m_open = false;
    }
}

} // namespace tintmill
