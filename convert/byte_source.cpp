#include "convert/byte_source.h"

#include "convert/file_error.h"
#include "convert/pass.h"
#include "convert/platform.h"

#include <cerrno>
#include <string>
#include <utility>

namespace tintmill {

namespace {

// A folder chosen as the source gets a plainer message than each system's own.
void throwIfFolder(const std::filesystem::path& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw ConversionError(displayName(path) + " is a folder, not a palette file");
}

} // namespace

ByteSource::ByteSource(std::filesystem::path path) : m_path(std::move(path)) {
    std::error_code error;
    m_file = platform::openForReading(m_path, error);
    if (!m_file) {
        throwIfFolder(m_path);
        throwFileError("open", m_path, error);
    }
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
    if (m_end == 0 && std::ferror(m_file)) {
        const std::error_code error{errno, std::generic_category()};
        throwIfFolder(m_path);
        throwFileError("read", m_path, error);
    }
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
