// Windows files that are not plain files of ours: a read-only destination, a symbolic
// link, device names, a destination another program holds open. Each is refused with a
// message naming the file, or followed as on Linux; nothing is changed that must not be,
// and nothing is left behind.
#include "support/palette_files.h"
#include "tintmill/pass.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tintmill {
namespace {

using test::failureOf;
using test::ScratchFolder;
namespace fs = std::filesystem;

// The current folder while it lives, so that bare device names are tried as typed.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : m_previous(fs::current_path()) {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(m_previous); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path m_previous;
};

bool underWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Where the system finds the file at `path`, links followed; empty when it is not there.
std::wstring finalPathOf(const fs::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::wstring final(4096, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
    ::CloseHandle(file);
    final.resize(length < final.size() ? length : 0);
    return final;
}

// Makes `link` a symbolic link to `target` (relative to the link's folder). Windows needs
// a privilege or developer mode for that; Wine only pretends to make one, but follows the
// Unix links of its file system, so there a Unix one is made.
bool makeSymbolicLink(const fs::path& target, const fs::path& link) {
    if (!underWine())
        return ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                     SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    std::wstring command = L"ln -s " + target.generic_wstring() + L" " + link.filename().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::wstring folder = link.parent_path().wstring();
    if (!::CreateProcessW(LR"(Z:\bin\ln)", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine does not wait for a Unix process: watch for the link instead.
    for (int tries = 0; tries < 300; ++tries) {
        if (::GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        ::Sleep(100);
    }
    return false;
}

TEST(WindowsFiles, ReadOnlyDestinationIsRefusedAndKept) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    test::writeFile(folder / "x.pal", "old");
    const fs::path dest = folder / "x.pal";
    ASSERT_TRUE(::SetFileAttributesW(dest.c_str(), FILE_ATTRIBUTE_READONLY));
    for (const FormatTag to : {FormatTag::JASC, FormatTag::MS}) {
        EXPECT_EQ(failureOf([&] { runPass(folder / "in.pal", FormatTag::SC, dest, to); }),
                  "cannot write x.pal: it is read-only");
    }
    EXPECT_EQ(test::readFile(dest), "old");
    EXPECT_TRUE(::GetFileAttributesW(dest.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.pal", "x.pal"}));
    ::SetFileAttributesW(dest.c_str(), FILE_ATTRIBUTE_NORMAL); // so that the folder can go
}

TEST(WindowsFiles, SymbolicLinkDestinationKeepsTheLinkAndReplacesItsTarget) {
    ScratchFolder folder;
    const auto palette = test::samplePalette();
    fs::create_directory(folder / "real");
    test::writeFile(folder / "real" / "target.pal", "old");
    test::writeFile(folder / "in.pal", test::rawBytes(palette));
    if (!makeSymbolicLink(fs::path("real") / "target.pal", folder / "link.pal"))
        GTEST_SKIP() << "cannot make a symbolic link here (Windows needs the privilege, or "
                        "developer mode)";
    const std::wstring target = finalPathOf(folder / "real" / "target.pal");
    ASSERT_EQ(finalPathOf(folder / "link.pal"), target);

    runPass(folder / "in.pal", FormatTag::SC, folder / "link.pal", FormatTag::MS);

    EXPECT_EQ(test::readFile(folder / "real" / "target.pal"), test::riffBytes(palette));
    EXPECT_EQ(finalPathOf(folder / "link.pal"), target) << "the link is no longer a link";
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.pal", "link.pal", "real"}));
    EXPECT_EQ(test::namesIn(folder / "real"), std::vector<std::string>{"target.pal"});
}

TEST(WindowsFiles, DeviceNamesAreNoRegularFiles) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    const InFolder inFolder(folder.path());
    // Each named as given, folder and all.
    for (const std::string name : {"CON", "NUL", "AUX.pal", "COM1.raw", R"(out\LPT1.pal)"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { runPass("in.pal", FormatTag::SC, name, FormatTag::JASC); }),
                  "cannot write " + name + ": it is not a regular file");
        for (const FormatTag from : test::desktopTags) {
            EXPECT_EQ(failureOf([&] { runPass(name, from, "out.pal", test::otherTag(from)); }),
                      name + " is not a regular file");
        }
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.pal"});
}

TEST(WindowsFiles, DestinationOpenInAnotherProgramIsRefusedAndKept) {
    ScratchFolder folder;
    const auto palette = test::samplePalette();
    test::writeFile(folder / "in.pal", test::rawBytes(palette));
    const fs::path dest = folder / "x.pal";
    test::writeFile(dest, "old");
    // As programs hold a file they have open: to themselves, or letting others read it.
    for (const DWORD sharing : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
        SCOPED_TRACE(sharing);
        const HANDLE held = ::CreateFileW(dest.c_str(), GENERIC_READ | GENERIC_WRITE, sharing,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(
            failureOf([&] { runPass(folder / "in.pal", FormatTag::SC, dest, FormatTag::MS); }),
            "cannot write x.pal: it is in use by another program");
        ::CloseHandle(held);
        EXPECT_EQ(test::readFile(dest), "old");
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.pal", "x.pal"}));
    }
    // Once the other program lets go, the same conversion goes through.
    runPass(folder / "in.pal", FormatTag::SC, dest, FormatTag::MS);
    EXPECT_EQ(test::readFile(dest), test::riffBytes(palette));
}

} // namespace
} // namespace tintmill
