// The few operating-system calls that reading a source and safely replacing a destination
// need; one folder of implementations per system (os/posix/, os/win32/).
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace tintmill::os {

using FileHandle = std::intptr_t;

// No open file, on either system (an invalid descriptor; INVALID_HANDLE_VALUE).
inline constexpr FileHandle noHandle = -1;

// `link`: a symbolic link, which beginReplacement() leaves to its caller to follow.
enum class FileKind { regular, folder, other, link };

// Opens an existing file for reading without ever waiting on it: a FIFO, device or socket is
// reported as `other` and a folder as `folder`, and neither is left open. Never creates a
// file. Null with `error` set when the file cannot be opened at all. `size`, if given, is
// set to the file's size as the system reported it on opening, or unknownSize.
inline constexpr std::uint64_t unknownSize = UINT64_MAX;
std::optional<FileHandle> openForReading(const std::filesystem::path& path, FileKind& kind,
                                         std::error_code& error, std::uint64_t* size = nullptr);

// Up to `size` bytes; 0 at the end of the file.
std::size_t readSome(FileHandle file, unsigned char* buffer, std::size_t size,
                     std::error_code& error);

// Back to the file's first byte.
void rewindFile(FileHandle file, std::error_code& error);

void closeQuietly(FileHandle file);

// Whether the symbolic link `link` may be followed: only a link of our own or of root's, so
// that nobody can steer a write at someone else's file; in a world-writable sticky folder
// (such as /tmp) moreover only one of our own or of the folder's owner, as the kernel's
// protected_symlinks rule has it.
bool mayFollowLink(const std::filesystem::path& link);

// A new file being written to replace `target`. Where the system allows, it has no name
// until it is complete, so a program killed halfway leaves nothing behind.
struct Replacement {
    FileHandle handle = noHandle;
    FileHandle folder = noHandle;   // the target's folder, borrowed, where its name is made
    std::filesystem::path tempPath; // empty while the file has no name
    bool targetExisted = false;
    std::uint32_t mode = 0; // the existing target's permission bits (POSIX)
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t otherNames = 0; // hard links of the existing target besides its own name
};

// Starts a replacement of `target`. An existing target hands on its owner, group,
// permission bits (except set-user-ID, set-group-ID and sticky), access control list and
// user attributes; where one cannot be handed on, the new file grants no more than the old.
// Only a regular file that the user may write is replaced: for anything else that exists
// there, nothing is created and `existing` says what it is (`folder`, `other`, or `link`
// for a symbolic link, which the caller may follow and begin again with its target). Null
// with `error` set (possibly to a Refusal) when no file can be created. `folder`, if given,
// is an open descriptor of the target's folder, which is then used rather than its path
// for the target's name, here and in placeReplacements(); it must stay open until then.
std::optional<Replacement> beginReplacement(const std::filesystem::path& target, FileKind& existing,
                                            std::error_code& error, FileHandle folder = noHandle);

std::error_code writeAll(FileHandle file, const char* data, std::size_t size);

// Hands on what beginReplacement() found of the existing target (owner, group, mode,
// access control list, user attributes) to the complete file: the last step before its sync.
std::error_code prepareReplacement(Replacement& replacement, const std::filesystem::path& target);

// Makes the content of the file durable.
std::error_code syncFile(FileHandle file);

// A witness of the write-back errors of the file system of `folder` from now on, for
// syncFiles(); noHandle where the system needs none or the folder cannot be opened.
FileHandle openWitness(const std::filesystem::path& folder);

// Makes the content of every file of `files` durable, together where the system can: one
// sync of each file system they are on rather than one of each file. `errors[i]` tells of
// `files[i]`; a failed sync fails every file it covered. `witnesses` come from openWitness(),
// in the order they were opened, each of a folder before any file of `files` was created in
// it; `witnessOf[i]` numbers that of the folder of `files[i]`, or is past the end for none.
void syncFiles(std::span<const FileHandle> files, std::span<const FileHandle> witnesses,
               std::span<const std::size_t> witnessOf, std::span<std::error_code> errors);

// Gives the complete, synced file the target's name in one step and closes it. The new name
// is durable once the target's folder is synced.
std::error_code placeReplacement(Replacement& replacement, const std::filesystem::path& target);

// One complete, synced file of many to put in place; `error` tells how it went.
struct Placement {
    Replacement* replacement;
    const std::filesystem::path* target;
    std::error_code error;
};

// Puts each file of `placements` in place as placeReplacement() would, in order, but at a
// cost paid once for many where the system allows.
void placeReplacements(std::span<Placement> placements);

// How many files this process may have open at once, once its own limit has been raised
// towards `wanted` as far as the system allows.
std::size_t openFilesLimit(std::size_t wanted);

// Whether the file may wait, complete but not in place, for a sync of many: true where a
// program killed in the meantime leaves nothing of it behind.
bool mayWaitForPlacement(const Replacement& replacement);

// Closes the file and removes whatever of it has a name; the target stays as it was.
void abandonReplacement(Replacement& replacement);

// This process's number, as the system gives it.
std::uint64_t processId();

// A new name in `folder` for a temporary file of ours: ".tintmill-<16 random hex>.tmp".
std::filesystem::path randomTempPath(const std::filesystem::path& folder);

// Makes the names in `folder` durable.
std::error_code syncFolder(const std::filesystem::path& folder);

} // namespace tintmill::os
