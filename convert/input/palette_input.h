// What the whole-palette readers read from: a file through ByteSource, or bytes in memory
// (standard input). Internal.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "input/byte_source.h"
#include "tintmill/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tintmill {

class PaletteInput {
public:
    explicit PaletteInput(const PaletteSource& source);

    static constexpr int endOfFile = ByteSource::endOfFile;

    int next() {
        if (m_file)
            return m_file->next();
        if (m_pos == m_memory.size())
            return endOfFile;
        return static_cast<unsigned char>(m_memory[m_pos++]);
    }
    int peek() {
        if (m_file)
            return m_file->peek();
        return m_pos == m_memory.size() ? endOfFile : static_cast<unsigned char>(m_memory[m_pos]);
    }
    std::uint64_t offset() const { return m_file ? m_file->offset() : m_pos; }
    // Up to `size` next bytes into `into`; fewer only at the end.
    std::size_t read(unsigned char* into, std::size_t size);
    // Back to the first byte.
    void rewind() {
        if (m_file)
            m_file->rewind();
        m_pos = 0;
    }
    // The source's size, where the system tells it.
    std::optional<std::uint64_t> size() const {
        if (!m_file)
            return m_memory.size();
        if (m_file->sizeAtOpen() == os::unknownSize)
            return std::nullopt;
        return m_file->sizeAtOpen();
    }

    // The first `size` bytes (fewer for a shorter source), for telling its format by
    // content; only before the first byte is consumed.
    std::string_view start(std::size_t size) {
        if (m_file)
            return m_file->start(size);
        return m_memory.substr(0, size);
    }

    // The next byte, or a failure "<name> is N bytes; <needs>" at the end.
    unsigned char nextRequired(std::string_view needs);
    // The next `byteCount` (at most 4) bytes as a big-endian number, failing as nextRequired.
    std::uint32_t nextBigEndian(int byteCount, std::string_view needs);
    // Whether `bytes` more lie between the offset and the end, where the size is known; a
    // count or length is checked so before anything is set aside for it.
    bool holdsMore(std::uint64_t bytes) const {
        const auto total = size();
        return !total || (offset() <= *total && bytes <= *total - offset());
    }

    const std::string& name() const { return m_name; }

    // Keeps a sentence the user should know of the reading, which goes on all the same.
    void note(std::string sentence) { m_notes.push_back(std::move(sentence)); }
    const std::vector<std::string>& notes() const { return m_notes; }

    // What the palette holds beside its colours, filled by the readers of formats that keep
    // it; a colour's name or alpha set by its index, as it is read.
    PaletteExtras& extras() { return m_extras; }
    void setColourName(std::size_t index, std::string name) {
        if (name.empty())
            return;
        if (m_extras.names.size() <= index)
            m_extras.names.resize(index + 1);
        m_extras.names[index] = std::move(name);
    }
    void setAlpha(std::size_t index, unsigned char alpha) {
        if (alpha == 255 && m_extras.alpha.size() <= index)
            return;
        if (m_extras.alpha.size() <= index)
            m_extras.alpha.resize(index + 1, 255);
        m_extras.alpha[index] = alpha;
    }

    // "<name>, offset N: <problem>"
    [[noreturn]] void failAt(std::uint64_t offset, const std::string& problem) const;

private:
    PaletteExtras m_extras;
    std::string m_name;
    std::optional<ByteSource> m_file;
    std::string_view m_memory;
    std::size_t m_pos = 0;
    std::vector<std::string> m_notes;
};

// "the palette holds N colours; at most 65535 can be converted"
std::string tooManyColours(std::uint64_t count);
// The same, "more than 65535", for a list read no further than its first colour too many:
// whatever follows, it cannot be converted, and counting on could take as long as the file.
std::string tooManyColours();

} // namespace tintmill
