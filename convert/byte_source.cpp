#include "convert/byte_source.h"

#include "convert/file_error.h"
#include "convert/pass.h"
#include "convert/platform.h"

#include <cerrno>
#include <string>
#include <utility>

namespace tintmill {

ByteSource::ByteSource(std::filesystem::path path) : m_path(std::move(path)) {
    std::error_code error;
    m_file = platform::openForReading(m_path, error);
    if (!m_file)
        throwFileError("open", m_path, error);
    // Our own buffer is the only one: each refill is one read of the file.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
}

ByteSource::~ByteSource() {
    if (m_file)
        std::fclose(m_file);
}

bool ByteSource::refill() {
    if (!m_file)
        return false;
    errno = 0;
    m_end = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    m_pos = 0;
    if (m_end == 0 && std::ferror(m_file))
        throwFileError("read", m_path, {errno, std::generic_category()});
    return m_end > 0;
}

unsigned char ByteSource::nextRequired(std::string_view formatNeeds, std::uint64_t requiredSize) {
    const int byte = next();
    if (byte != endOfFile)
        return static_cast<unsigned char>(byte);
    std::string message = displayName(m_path) + " is " + std::to_string(m_offset) +
                          (m_offset == 1 ? " byte; " : " bytes; ");
    message += formatNeeds;
    message += ' ';
    message += std::to_string(requiredSize);
    throw ConversionError(message);
}

void ByteSource::close() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

} // namespace tintmill
