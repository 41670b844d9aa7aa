// What the disk can do to a conversion: a full file system, a read-only folder. Each fails
// with a message naming the file, and the folder is left exactly as it was.
#include "support/palette_files.h"
#include "tintmill/pass.h"
#include "tintmill/text_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace tintmill {
namespace {

using test::ScratchFolder;
namespace fs = std::filesystem;

// A mount made for one test and taken down after it; the test is skipped where mounting
// is not allowed.
class TestMount {
public:
    // `create_directories` also makes missing parents and does not fail if the folder exists. The
    // mount point is therefore ready before any mount is tried.
    explicit TestMount(fs::path where) : m_where(std::move(where)) {
        fs::create_directories(m_where);
    }
    // Unmounts only after a successful mount. MNT_DETACH detaches even while the mount is busy, so
    // the scratch folder can then be removed.
    ~TestMount() {
        if (m_mounted)
            ::umount2(m_where.c_str(), MNT_DETACH);
    }

    // Returns an empty string on success. Otherwise it returns the reason, which the test passes
    // to GTEST_SKIP.
    std::string tmpfs(const std::string& options) {
        return check(::mount("tintmill-test", m_where.c_str(), "tmpfs", 0, options.c_str()));
    }

    // A read-only bind takes two calls: a bind first, then a remount of that bind with MS_RDONLY.
    // If the bind fails, its reason is returned and the remount is not tried.
    std::string readOnlyBind(const fs::path& source) {
        if (auto why = check(::mount(source.c_str(), m_where.c_str(), nullptr, MS_BIND, nullptr));
            !why.empty())
            return why;
        return check(
            ::mount(nullptr, m_where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));
    }

private:
    // After the first successful call `m_mounted` is true. The destructor therefore still unmounts
    // the bind if only the read-only remount failed.
    std::string check(int result) {
        if (result != 0)
            return std::string("cannot mount here (") + std::strerror(errno) +
                   "); run the tests as root on Linux to include this case";
        m_mounted = true;
        return {};
    }

    fs::path m_where;
    bool m_mounted = false;
};

using test::namesIn;

// Runs one pass from `source` to `dest` and returns whatever `test::failureOf` reports for it. The
// tests compare that against the exact message.
std::string failureOf(const fs::path& source, FormatTag from, const fs::path& dest, FormatTag to) {
    return test::failureOf([&] { runPass(source, from, dest, to); });
}

// A tmpfs of 16k with 64 inodes is small enough to fill quickly. Every desktop format is then
// written to it in turn.
TEST(FileSystemFaults, FullFileSystemKeepsTheOldDestination) {
    ScratchFolder folder;
    TestMount mount(folder / "disk");
    if (const auto why = mount.tmpfs("size=16k,nr_inodes=64"); !why.empty())
        GTEST_SKIP() << why;
    const fs::path disk = folder / "disk";
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    test::writeFile(disk / "out.pal", "old palette");
    // Fill what is left, so the new palette cannot be written.
    {
        // Writes 1024-byte blocks until a write fails, which means the disk is full. The stream
        // closes at the end of the block, before the passes run.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(1024, 'f');
        while (filler.write(block.data(), block.size()))
            ;
    }
    // Taken after filling, so `filler` is included. Comparing against it after each pass shows
    // that a failed write leaves no temporary file behind.
    const auto before = namesIn(disk);

    for (const FormatTag to : test::desktopTags) {
        const FormatTag from = test::otherTag(to);
        // An MS source must be a RIFF file. It is made from the raw palette in the scratch folder,
        // since the full disk has no room for it.
        if (from == FormatTag::MS)
            runPass(folder / "in.pal", FormatTag::SC, folder / "in.riff", FormatTag::MS);
        const fs::path source = from == FormatTag::MS ? folder / "in.riff" : folder / "in.pal";
        SCOPED_TRACE(std::string(formatTagText(to)));
        EXPECT_EQ(failureOf(source, from, disk / "out.pal", to),
                  "cannot write " + utf8(disk / "out.pal") + ": No space left on device");
        EXPECT_EQ(test::readFile(disk / "out.pal"), "old palette");
        EXPECT_EQ(namesIn(disk), before);
    }
}

TEST(FileSystemFaults, ReadOnlyFolderKeepsTheOldDestination) {
    ScratchFolder folder;
    fs::create_directory(folder / "data");
    test::writeFile(folder / "data" / "out.pal", "old palette");
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    TestMount mount(folder / "readonly");
    if (const auto why = mount.readOnlyBind(folder / "data"); !why.empty())
        GTEST_SKIP() << why;

    // Both names must fail in the same way: overwriting an existing file and creating a new one.
    for (const auto& name : {"out.pal", "new.pal"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf(folder / "in.pal", FormatTag::SC, folder / "readonly" / name,
                            FormatTag::JASC),
                  "cannot write " + utf8(folder / "readonly" / name) + ": Read-only file system");
        // Checked through the writable `data` folder. It must still hold only out.pal, so new.pal
        // was never created there.
        EXPECT_EQ(namesIn(folder / "data"), std::vector<std::string>{"out.pal"});
        EXPECT_EQ(test::readFile(folder / "data" / "out.pal"), "old palette");
    }
}

} // namespace
} // namespace tintmill
