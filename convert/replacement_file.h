// The destination, written into a fresh temporary file beside it and put in its place only
// by commit(); destroyed without commit, it removes the temporary file and leaves the
// destination exactly as it was.
#pragma once

#include "convert/platform.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace tintmill {

class ReplacementFile {
public:
    explicit ReplacementFile(const std::filesystem::path& destination);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    void flush();
    [[noreturn]] void fail(std::error_code error);

    std::filesystem::path m_destination; // as the user named it, for messages
    std::filesystem::path m_target;      // after following symbolic links
    std::filesystem::path m_tempPath;
    platform::FileHandle m_handle = 0;
    bool m_open = false;
    std::array<char, 4096> m_buffer{};
    std::size_t m_used = 0;
};

} // namespace tintmill
