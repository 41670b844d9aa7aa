#include "os/os_file.h"

#include "tintmill/file_error.h"
#include "tintmill/standard_streams.h"
#include "tintmill/text_paths.h"

#include <windows.h>

#include <string>
#include <vector>

namespace tintmill::os {

namespace {

namespace fs = std::filesystem;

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

// The full path, made as every Win32 call makes it.
std::wstring fullPath(const fs::path& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    return full;
}

// CON, NUL, AUX.pal, COM1.raw, out\LPT1.pal: names that Win32 turns into a device
// (\\.\NAME), whatever folder they are in. A path already in \\.\ or \\?\ form is
// taken as written.
bool isDeviceName(const fs::path& path) {
    return !path.native().starts_with(LR"(\\)") && fullPath(path).starts_with(LR"(\\.\)");
}

// Where the existing file `path` really is, symbolic links followed, so that a link
// survives and its target is replaced. Wine shows Unix links as plain files, so every
// existing file is asked. Anything that cannot be asked is taken as named.
fs::path finalPath(const fs::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return path;
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        length = ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < final.size())
            break;
        final.resize(length); // too small: `length` is the size needed
    }
    ::CloseHandle(file);
    if (length == 0 || length >= final.size())
        return path;
    final.resize(length);
    return final;
}

// The native form of a full path (\??\C:\... or \??\UNC\server\...), which a rename
// or link through a handle takes.
std::wstring nativePath(const fs::path& path) {
    const std::wstring full = fullPath(path);
    if (full.starts_with(LR"(\\?\)"))
        return LR"(\??\)" + full.substr(4);
    if (full.starts_with(LR"(\\)"))
        return LR"(\??\UNC\)" + full.substr(2);
    return LR"(\??\)" + full;
}

// FILE_RENAME_INFO, which has the layout of FILE_LINK_INFORMATION too, naming `target` and
// replacing whatever is there.
std::vector<unsigned char> replacingNameInfo(const fs::path& target) {
    const std::wstring name = nativePath(target);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    return buffer;
}

// Renames the open file over `target`, through its own handle (no one else may open it).
bool renameOver(HANDLE file, const fs::path& target) {
    std::vector<unsigned char> info = replacingNameInfo(target);
    return ::SetFileInformationByHandle(file, FileRenameInfo, info.data(),
                                        static_cast<DWORD>(info.size())) != 0;
}

// Gives the open file the name `target` as well, replacing what is there; its own name
// goes when the file closes. Win32 has no call for this, so it is NT's FileLinkInformation.
[[maybe_unused]] bool linkOver(HANDLE file, const fs::path& target) {
    struct IoStatus {
        void* status;
        ULONG_PTR information;
    };
    using SetInformationFile = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
    constexpr int fileLinkInformation = 11;
    static const auto setInformation =
        reinterpret_cast<SetInformationFile>(reinterpret_cast<void (*)()>(
            ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
    if (!setInformation)
        return false;
    std::vector<unsigned char> info = replacingNameInfo(target);
    IoStatus io{};
    return setInformation(file, &io, info.data(), static_cast<ULONG>(info.size()),
                          fileLinkInformation) >= 0;
}

// The old mark: while set, the system deletes the file when its last handle closes, which
// it does for a program that dies.
bool markForDeletion(HANDLE file, bool mark) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = mark ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// Windows 10 can set and clear the deletion a file was created with
// (FILE_FLAG_DELETE_ON_CLOSE) through FileDispositionInfoEx, which this build's headers,
// made for Windows 7, do not name.
[[maybe_unused]] bool setDeleteOnClose(HANDLE file, bool mark) {
    constexpr auto fileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    constexpr DWORD deleteFile = 0x1;
    constexpr DWORD onClose = 0x8;
    DWORD flags = onClose | (mark ? deleteFile : 0);
    return ::SetFileInformationByHandle(file, fileDispositionInfoEx, &flags, sizeof flags) != 0;
}

// A new file in `folder` under a temporary name, open for reading and writing; `flags`
// are CreateFileW's.
HANDLE createTempFile(const fs::path& folder, DWORD flags, fs::path& temp) {
    // A clash with an existing name is astronomically unlikely, but cheap to retry.
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = randomTempPath(folder);
        const HANDLE file =
            ::CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Why the replacing rename or link over `target` failed: when another program holds the
// file open, the system says only "access denied".
std::error_code replaceError(const fs::path& target) {
    const std::error_code error = lastError();
    const HANDLE file = ::CreateFileW(target.c_str(), DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return error;
    }
    const DWORD why = ::GetLastError();
    return why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION
               ? makeRefusal(Refusal::inUse)
               : error;
}

// The last way, for a file system that can neither clear the deletion nor link (FAT before
// Windows 10): the content is copied into a file created as before and marked at once,
// which leaves it behind only if the program dies in between, and that file is renamed.
std::error_code copyOver(HANDLE marked, const fs::path& target) {
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(marked, start, nullptr, FILE_BEGIN))
        return lastError();
    fs::path temp;
    const HANDLE copy = createTempFile(folderOf(target), 0, temp);
    if (copy == INVALID_HANDLE_VALUE)
        return lastError();
    // Without the mark (a file system that refuses it) the file is still removed on every
    // failure we see; only a killed program would leave it.
    markForDeletion(copy, true);
    std::error_code error;
    std::vector<char> buffer(64 * 1024);
    for (DWORD got = 0; !error;) {
        if (!::ReadFile(marked, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            error = lastError();
        else if (got == 0)
            break;
        else
            error = writeAll(reinterpret_cast<FileHandle>(copy), buffer.data(), got);
    }
    if (!error && !::FlushFileBuffers(copy))
        error = lastError();
    if (!error && !markForDeletion(copy, false))
        error = lastError();
    if (!error && !renameOver(copy, target)) {
        error = replaceError(target);
        markForDeletion(copy, true);
    }
    ::CloseHandle(copy);
    if (error)
        ::DeleteFileW(temp.c_str());
    return error;
}

// Puts the complete file, still marked, in place of `target`. Windows 10 takes the deletion
// off and renames; older systems and Wine give the file the target's name as well and let
// its own go as it closes; a file system that can do neither gets a copy.
// TINTMILL_COPY_INTO_PLACE builds only that last way, so that the tests run it too.
std::error_code putInPlace(HANDLE file, const fs::path& target) {
#ifndef TINTMILL_COPY_INTO_PLACE
    if (setDeleteOnClose(file, false)) {
        if (renameOver(file, target))
            return {};
        const std::error_code error = replaceError(target);
        setDeleteOnClose(file, true);
        return error;
    }
    if (linkOver(file, target))
        return {};
#endif
    return copyOver(file, target);
}

} // namespace

std::optional<FileHandle> openForReading(const fs::path& path, FileKind& kind,
                                         std::error_code& error, std::uint64_t* size) {
    if (size)
        *size = unknownSize;
    // A device name is never opened: CON would wait for the keyboard.
    if (isDeviceName(path)) {
        kind = FileKind::other;
        return std::nullopt;
    }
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
    // A pipe or a device reached another way is never read either.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        kind = FileKind::other;
        ::CloseHandle(file);
        return std::nullopt;
    }
    kind = FileKind::regular;
    if (LARGE_INTEGER bytes; size && ::GetFileSizeEx(file, &bytes))
        *size = static_cast<std::uint64_t>(bytes.QuadPart);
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

void rewindFile(FileHandle file, std::error_code& error) {
    if (!::SetFilePointerEx(toHandle(file), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        error = lastError();
}

void closeQuietly(FileHandle file) {
    ::CloseHandle(toHandle(file));
}

bool mayFollowLink(const fs::path&) {
    // Windows has no shared sticky folders; creating a link needs a privilege there.
    return true;
}

std::optional<Replacement> beginReplacement(const fs::path& destination, FileKind& existing,
                                            std::error_code& error, FileHandle) {
    existing = FileKind::regular;
    if (isDeviceName(destination)) {
        existing = FileKind::other;
        return std::nullopt;
    }
    std::error_code linkError;
    if (fs::is_symlink(fs::symlink_status(destination, linkError))) {
        existing = FileKind::link;
        return std::nullopt;
    }
    const fs::path target = finalPath(destination);
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
            existing = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::other;
            return std::nullopt;
        }
        // As Windows' own copy does; the rename would not stop it everywhere (Wine).
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            error = makeRefusal(Refusal::readOnly);
            return std::nullopt;
        }
    }
    // Marked for deletion from the moment it exists, so that a program killed at any point
    // leaves nothing behind; the mark goes only as the file takes the destination's place.
    Replacement replacement;
    const HANDLE file =
        createTempFile(folderOf(target), FILE_FLAG_DELETE_ON_CLOSE, replacement.tempPath);
    if (file == INVALID_HANDLE_VALUE) {
        error = lastError();
        return std::nullopt;
    }
    replacement.handle = reinterpret_cast<FileHandle>(file);
    return replacement;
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

std::error_code prepareReplacement(Replacement&, const fs::path&) {
    // The new file was created in the target's folder and takes its access rights from it.
    return {};
}

std::error_code syncFile(FileHandle file) {
    if (!::FlushFileBuffers(toHandle(file)))
        return lastError();
    return {};
}

FileHandle openWitness(const std::filesystem::path&) {
    return noHandle;
}

void syncFiles(std::span<const FileHandle> files, std::span<const FileHandle>,
               std::span<const std::size_t>, std::span<std::error_code> errors) {
    // Syncing a whole volume at once needs administrator rights on Windows: one file at a time.
    for (std::size_t i = 0; i < files.size(); ++i)
        errors[i] = syncFile(files[i]);
}

std::error_code placeReplacement(Replacement& replacement, const fs::path& destination) {
    const HANDLE file = toHandle(replacement.handle);
    if (const std::error_code error = putInPlace(file, finalPath(destination)))
        return error;
    ::CloseHandle(file);
    replacement.handle = noHandle;
    replacement.tempPath.clear();
    return {};
}

void placeReplacements(std::span<Placement> placements) {
    for (Placement& placement : placements)
        placement.error = placeReplacement(*placement.replacement, *placement.target);
}

std::size_t openFilesLimit(std::size_t wanted) {
    // Windows limits handles only by memory.
    return wanted;
}

bool mayWaitForPlacement(const Replacement&) {
    // Marked for deletion until it is in place, the file goes with the program however it ends.
    return true;
}

void abandonReplacement(Replacement& replacement) {
    if (replacement.handle != noHandle)
        ::CloseHandle(toHandle(replacement.handle));
    replacement.handle = noHandle;
    if (!replacement.tempPath.empty())
        ::DeleteFileW(replacement.tempPath.c_str());
    replacement.tempPath.clear();
}

std::error_code syncFolder(const std::filesystem::path&) {
    // A rename through the file's handle is written through with the file system's log;
    // Windows offers no sync of a folder's names.
    return {};
}

std::uint64_t processId() {
    return ::GetCurrentProcessId();
}

} // namespace tintmill::os

namespace tintmill {

MissingStreams fillMissingStandardStreams() {
    bool missing[3] = {};
    const DWORD streams[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        const HANDLE handle = ::GetStdHandle(streams[i]);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
            missing[i] = true;
            continue;
        }
        // A value the starting program handed on for a handle it had closed may be given to
        // a file opened later: no handle at all is what a missing stream has.
        if (::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
            ::SetStdHandle(streams[i], nullptr);
            missing[i] = true;
        }
    }
    return {.input = missing[0], .output = missing[1], .error = missing[2]};
}

} // namespace tintmill
