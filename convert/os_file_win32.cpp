#include "convert/os_file.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace tintmill::os {

namespace {

std::error_code lastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

// The few reasons a source cannot be opened that both systems share are worded alike.
std::error_code openError() {
    switch (const DWORD code = ::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return std::make_error_code(std::errc::permission_denied);
    default:
        return {static_cast<int>(code), std::system_category()};
    }
}

HANDLE toHandle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

// While the mark is set, the system deletes the file when its last handle closes, which
// it does for a program that dies.
bool markForDeletion(HANDLE file, bool mark) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = mark ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// The native form of a full path (\??\C:\... or \??\UNC\server\...), which the
// rename through a handle takes; the full path is made as every Win32 call makes it.
std::wstring nativePath(const std::filesystem::path& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    if (full.starts_with(LR"(\\?\)"))
        return LR"(\??\)" + full.substr(4);
    if (full.starts_with(LR"(\\)"))
        return LR"(\??\UNC\)" + full.substr(2);
    return LR"(\??\)" + full;
}

// Renames the open file over `target`, through its own handle (no one else may open it).
bool renameOver(HANDLE file, const std::filesystem::path& target) {
    const std::wstring name = nativePath(target);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    return ::SetFileInformationByHandle(file, FileRenameInfo, info,
                                        static_cast<DWORD>(buffer.size())) != 0;
}

} // namespace

std::optional<FileHandle> openForReading(const std::filesystem::path& path, FileKind& kind,
                                         std::error_code& error) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        kind = FileKind::folder;
        return std::nullopt;
    }
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = openError();
        return std::nullopt;
    }
    // A pipe or a device (NUL, CON, COM1) is never read.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        kind = FileKind::other;
        ::CloseHandle(file);
        return std::nullopt;
    }
    kind = FileKind::regular;
    return reinterpret_cast<FileHandle>(file);
}

std::size_t readSome(FileHandle file, unsigned char* buffer, std::size_t size,
                     std::error_code& error) {
    DWORD got = 0;
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(toHandle(file), buffer, chunk, &got, nullptr)) {
        error = lastError();
        return 0;
    }
    return got;
}

void closeQuietly(FileHandle file) {
    ::CloseHandle(toHandle(file));
}

bool mayFollowLink(const std::filesystem::path&) {
    // Windows has no shared sticky folders; creating a link needs a privilege there.
    return true;
}

std::optional<Replacement> beginReplacement(const std::filesystem::path& target, FileKind& existing,
                                            std::error_code& error) {
    existing = FileKind::regular;
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))) {
        existing = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::other;
        return std::nullopt;
    }
    // Windows keeps no permission bits in the file; a read-only destination makes the final
    // rename fail instead, which leaves it as it was.
    Replacement replacement;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::filesystem::path temp = randomTempPath(folder);
        const HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            replacement.handle = reinterpret_cast<FileHandle>(file);
            replacement.tempPath = temp;
            // Without the mark (a file system that refuses it) the file is still removed
            // on every failure we see; only a killed program would leave it.
            markForDeletion(file, true);
            return replacement;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    error = lastError();
    return std::nullopt;
}

std::error_code writeAll(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(toHandle(file), data, chunk, &written, nullptr))
            return lastError();
        data += written;
        size -= written;
    }
    return {};
}

std::error_code completeReplacement(Replacement& replacement, const std::filesystem::path& target,
                                    bool) {
    const HANDLE file = toHandle(replacement.handle);
    if (!::FlushFileBuffers(file))
        return lastError();
    if (!markForDeletion(file, false) || !renameOver(file, target)) {
        const std::error_code error = lastError();
        markForDeletion(file, true);
        return error;
    }
    replacement.tempPath.clear();
    ::CloseHandle(file);
    replacement.handle = -1;
    return {};
}

void abandonReplacement(Replacement& replacement) {
    if (replacement.handle != -1)
        ::CloseHandle(toHandle(replacement.handle));
    replacement.handle = -1;
    if (!replacement.tempPath.empty())
        ::DeleteFileW(replacement.tempPath.c_str());
    replacement.tempPath.clear();
}

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::error_code syncFolder(const std::filesystem::path&) {
    // A rename through the file's handle is written through with the file system's log;
    // Windows offers no sync of a folder's names.
    return {};
}

} // namespace tintmill::os
