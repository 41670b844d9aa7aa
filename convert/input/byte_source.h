// A source file read front to back through a buffer, with its position known, so that a
// short file can be reported with its size.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "os/os_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tintmill {

class ByteSource {
public:
    // Opens an existing regular file; throws ConversionError when it cannot be opened, or is
    // a folder, FIFO, device or socket (which are never read, so nothing can hang on them).
    explicit ByteSource(std::filesystem::path path);
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    static constexpr int endOfFile = -1;

    // The next byte (0-255), or endOfFile. A read error throws.
    int next() {
        if (m_pos == m_end && !refill())
            return endOfFile;
        ++m_offset;
        return m_buffer[m_pos++];
    }
    int peek() {
        if (m_pos == m_end && !refill())
            return endOfFile;
        return m_buffer[m_pos];
    }

    // The next byte of a binary source that must hold at least `requiredSize` bytes; at the
    // end of a shorter file, throws "<name> is N bytes; <formatNeeds> <requiredSize>".
    unsigned char nextRequired(std::string_view formatNeeds, std::uint64_t requiredSize);

    // The first `size` bytes of the file (fewer for a shorter file), read without consuming
    // them; `size` at most the buffer's. Only before the first byte is consumed.
    std::string_view start(std::size_t size);

    // Up to `size` next bytes into `into`, fewer only at the end; a read error throws.
    std::size_t take(unsigned char* into, std::size_t size);
    // Back to the file's first byte, for a reader that walks it twice.
    void rewind();

    // The file's size as the system reported it on opening, or os::unknownSize.
    std::uint64_t sizeAtOpen() const { return m_sizeAtOpen; }
    // Bytes consumed so far; at the end of the file, its size.
    std::uint64_t offset() const { return m_offset; }
    const std::filesystem::path& path() const { return m_path; }
    void close();

    static constexpr std::size_t bufferSize = 4096;

private:
    bool refill();
    std::size_t read(unsigned char* into, std::size_t size);

    std::filesystem::path m_path;
    os::FileHandle m_file = os::noHandle;
    bool m_open = false;
    std::array<unsigned char, bufferSize> m_buffer{};
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    std::uint64_t m_offset = 0;
    std::uint64_t m_sizeAtOpen = os::unknownSize;
    std::uint64_t m_read = 0; // bytes read from the file so far
    bool m_atEnd = false;     // the last read reached the end of the file
};

} // namespace tintmill
