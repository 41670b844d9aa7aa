// The destination, written into a new file beside it and put in its place only by commit();
// destroyed without commit, it leaves the destination exactly as it was and nothing behind.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "os_file.h"
#include "tintmill/pass.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace tintmill {

class ReplacementFile {
public:
    // Refuses a destination that is not a regular file, one the user may not write, and a
    // symbolic link that another user planted. With `options.syncFolder` off, commit()
    // leaves syncing the destination's folder to the caller; `options.warning` hears of a
    // destination whose other hard links keep the old palette.
    ReplacementFile(const std::filesystem::path& destination, const PassOptions& options);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    void flush();

    std::filesystem::path m_destination; // as the user named it, for messages
    std::filesystem::path m_target;      // after following symbolic links
    bool m_syncFolder;
    std::function<void(const std::string&)> m_warning;
    os::Replacement m_file;
    bool m_open = false;
    std::array<char, 4096> m_buffer{};
    std::size_t m_used = 0;
};

} // namespace tintmill
