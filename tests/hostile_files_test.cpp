// Files that are not what they seem: a FIFO, device or socket where a palette should be, a
// destination with special bits or another owner, and a symbolic link planted in a shared
// folder. Each fails at once with a message naming the file, or keeps what it must.
#include "support/palette_files.h"
#include "tintmill/palette.h"
#include "tintmill/pass.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tintmill {
namespace {

using test::failureOf;
using test::ScratchFolder;
namespace fs = std::filesystem;

// A listening Unix socket at `path`, closed with the object.
class SocketFile {
public:
    // The socket is created first, then its descriptor and the path are checked together. sun_path
    // must hold the text and one byte more, so a path of sizeof sun_path characters or longer is
    // refused rather than cut. bind is what makes the socket appear as a file at `path`, which the
    // tests below hand to runPass.
    explicit SocketFile(const fs::path& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string text = path.string();
        if (m_fd < 0 || text.size() >= sizeof address.sun_path)
            throw std::runtime_error("test could not make a socket");
        // std::string::copy writes no terminating zero. The zero after the text comes from the
        // value-initialised address above, so the path given to bind always ends in one.
        text.copy(address.sun_path, text.size());
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("test could not bind a socket at " + text);
    }
    ~SocketFile() { ::close(m_fd); }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;

private:
    int m_fd;
};

constexpr const char* skipUnlessRoot =
    "needs root (to own files as another user); run the tests as root to include this case";

TEST(HostileFiles, SourceThatIsNoRegularFileFailsAtOnce) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo.pal").c_str(), 0600), 0);
    // Held for the whole test, so socket.pal exists as a socket while every case runs.
    const SocketFile socket(folder / "socket.pal");
    struct Case {
        fs::path source;
        std::string message;
    };
    const Case cases[] = {
        // A FIFO with no writer would block an ordinary open, and then every read.
        {folder / "fifo.pal", "fifo.pal is not a regular file"},
        {folder / "socket.pal", "socket.pal is not a regular file"},
        {"/dev/zero", "/dev/zero is not a regular file"},
        {"/dev/null", "/dev/null is not a regular file"},
    };
    for (const auto& c : cases) {
        for (const FormatTag from : test::desktopTags) {
            SCOPED_TRACE(c.source.string() + " as " + std::string(formatTagText(from)));
            EXPECT_EQ(failureOf([&] {
                          runPass(c.source, from, folder / "out.pal", test::otherTag(from));
                      }),
                      c.message);
        }
    }
    // Only the two planted files remain, so no case created out.pal or left any other file behind.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"fifo.pal", "socket.pal"}));
}

// Each destination exists and is no regular file, and the pass must refuse it with a message
// naming it. The link to the FIFO is judged by what it points at, so it is refused as the FIFO is.
// A folder gets its own wording.
TEST(HostileFiles, DestinationThatIsNoRegularFileIsLeftAlone) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    ASSERT_EQ(::mkfifo((folder / "fifo.pal").c_str(), 0600), 0);
    const SocketFile socket(folder / "socket.pal");
    fs::create_directory(folder / "dir.pal");
    // The link's target is relative, so it resolves inside the scratch folder, next to the link.
    fs::create_symlink("fifo.pal", folder / "link-to-fifo.pal");
    struct Case {
        fs::path dest;
        std::string message;
    };
    const Case cases[] = {
        {"/dev/null", "cannot write /dev/null: it is not a regular file"},
        {folder / "fifo.pal", "cannot write fifo.pal: it is not a regular file"},
        {folder / "socket.pal", "cannot write socket.pal: it is not a regular file"},
        {folder / "link-to-fifo.pal", "cannot write link-to-fifo.pal: it is not a regular file"},
        {folder / "dir.pal", "cannot write dir.pal: it is a folder"},
    };
    // Taken before any case runs and compared after all of them, so a temporary or new file left
    // behind would show as an extra name.
    const auto namesBefore = folder.names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest.string());
        EXPECT_EQ(
            failureOf([&] { runPass(folder / "in.pal", FormatTag::SC, c.dest, FormatTag::JASC); }),
            c.message);
    }
    EXPECT_EQ(folder.names(), namesBefore);
    // Names alone would not show a FIFO or socket swapped for a regular file of the same name;
    // these check that each one kept its type.
    EXPECT_TRUE(fs::is_fifo(folder / "fifo.pal"));
    EXPECT_TRUE(fs::is_socket(folder / "socket.pal"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Each pair gives an existing destination a mode with special bits: set-user-ID 04000,
// set-group-ID 02000 or sticky 01000. After the pass rewrites it, the same mode is expected with
// those bits cleared, so 06711 becomes 0711 and the permission bits stay.
TEST(HostileFiles, SpecialBitsAreNeverHandedOn) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    for (const auto& [before, after] : {std::pair{04755, 0755}, std::pair{02775, 0775},
                                        std::pair{01644, 0644}, std::pair{06711, 0711}}) {
        SCOPED_TRACE(std::to_string(before));
        // Written afresh each round, so the pass always overwrites an existing file of other
        // content; chmod then gives it this round's mode.
        test::writeFile(folder / "out.pal", "old");
        ASSERT_EQ(::chmod((folder / "out.pal").c_str(), static_cast<mode_t>(before)), 0);
        runPass(folder / "in.pal", FormatTag::SC, folder / "out.pal", FormatTag::MS);
        struct stat status {};
        ASSERT_EQ(::stat((folder / "out.pal").c_str(), &status), 0);
        // Masking with 07777 drops the file-type bits of st_mode and keeps the permission and
        // special bits under comparison.
        EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(after));
        // The bytes are the sample's RIFF form, so the content was replaced, not only the mode
        // changed.
        EXPECT_EQ(test::readFile(folder / "out.pal"), test::riffBytes(test::samplePalette()));
    }
}

TEST(HostileFiles, NewDestinationGetsTheUsualModeOnly) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    // umask 027 clears group write and every bit for others, which gives the expected 0640: owner
    // read-write, group read. The umask is process-wide, so it is restored straight after the
    // pass, before the ASSERT below can return early.
    const mode_t previous = ::umask(027);
    runPass(folder / "in.pal", FormatTag::SC, folder / "new.pal", FormatTag::JASC);
    ::umask(previous);
    struct stat status {};
    ASSERT_EQ(::stat((folder / "new.pal").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Runs only as root, since only root can chown the destination to another user. The destination is
// a set-user-ID file owned by that user. After the pass it must still belong to that user and
// group, with mode 0755, so the set-user-ID bit is gone.
TEST(HostileFiles, ExistingDestinationKeepsItsOwnerButNoSetUserId) {
    if (::geteuid() != 0)
        GTEST_SKIP() << skipUnlessRoot;
    ScratchFolder folder;
    const uid_t other = 65534; // nobody
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    test::writeFile(folder / "tool", "#!/bin/sh\n");
    ASSERT_EQ(::chown((folder / "tool").c_str(), other, other), 0);
    ASSERT_EQ(::chmod((folder / "tool").c_str(), 04755), 0);

    runPass(folder / "in.pal", FormatTag::SC, folder / "tool", FormatTag::JASC);

    struct stat status {};
    ASSERT_EQ(::stat((folder / "tool").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, other);
    EXPECT_EQ(status.st_gid, other);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

TEST(HostileFiles, HugeSparseJascFileFailsAtOnce) {
    ScratchFolder folder;
    // A header, one entry, then a hole of nearly a tebibyte that reads as zero bytes.
    test::writeFile(folder / "p.pal", test::jascHeader + "1 2 3\r\n");
    // truncate extends the file to 2^40 bytes without writing them. A file system that cannot hold
    // a sparse file that large makes the test skip rather than fail.
    if (::truncate((folder / "p.pal").c_str(), off_t{1} << 40) != 0)
        GTEST_SKIP() << "this file system holds no file of 1 TiB, even a sparse one";
    std::string zeros;
    // Each "\\x00" is the four characters backslash, x, 0, 0, the form in which the message writes
    // a zero byte.
    for (int i = 0; i < 24; ++i)
        zeros += "\\x00";
    EXPECT_EQ(test::failureOf([&] {
                  runPass(folder / "p.pal", FormatTag::JASC, folder / "out.pal", FormatTag::SC);
              }),
              "p.pal, line 5: colour entry \"" + zeros + "...\" is longer than 64 characters");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"p.pal"});
}

// `count` copies of `line`.
std::string lines(const std::string& line, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += line;
    return text;
}

// The command line's readers stop at the first sign that no palette follows, however long the
// file: a body of zeros, colours past the limit, or endless empty chunks or blank lines are
// refused where they show, not read (or, in a sparse file's hole, walked) to the end.
TEST(HostileFiles, HugeFilesAreReadNoFurtherThanNeeded) {
    using namespace std::string_literals;
    constexpr std::uintmax_t gibibyte = std::uintmax_t{1} << 30;
    constexpr std::uintmax_t tebibyte = std::uintmax_t{1} << 40;
    struct Case {
        const char* name;
        std::string head;    // then a hole that reads as zero bytes, up to `size`
        std::uintmax_t size; // 0: the head alone
        std::string outcome; // the message, or "N colours"
    };
    // 140000 empty chunks of 8 bytes make 1120000 bytes, past 1 MiB (1048576). The expected offset
    // 1048588 is that 1 MiB plus the 12-byte head before the chunks. The next case's 1000 chunks,
    // 8000 bytes, stay under the limit and reach the data.
    const std::string chunks = lines("JUNK\0\0\0\0"s, 140000);
    const std::string dataChunk = "data\x0c\0\0\0\0\x03\x02\0\x01\x02\x03\0\x04\x05\x06\0"s;
    const std::string moreThanMost =
        "the palette holds more than 65535 colours; at most 65535 can be converted";
    const std::string tooLong = "the file is longer than 16 MiB, more than any palette file";
    const Case cases[] = {
        {"RIFF, a body of 10 GiB of zeros", "RIFF\0\0\0\0PAL "s, 10 * gibibyte,
         "p.pal, offset 12: expected the name of a chunk, found \"\\x00\\x00\\x00\\x00\""},
        {"RIFF, empty chunks past 1 MiB before its data", "RIFF\0\0\0\0PAL "s + chunks + dataChunk,
         0,
         "p.pal, offset 1048588: its chunks before the data chunk run past 1 MiB, more than any "
         "palette file's"},
        {"RIFF, empty chunks up to its data",
         "RIFF\0\0\0\0PAL "s + lines("JUNK\0\0\0\0"s, 1000) + dataChunk, 0, "2 colours"},
        {"GIMP, 65536 colours, then zeros", "GIMP Palette\n" + lines("1 2 3\n", 65536), tebibyte,
         "p.pal, line 65537: " + moreThanMost},
        {"hex, 65536 colours, then zeros", lines("010203\n", 65536), tebibyte,
         "p.pal, line 65536: " + moreThanMost},
        {"Paint.NET, 65536 colours, then zeros",
         ";paint.net Palette File\r\n" + lines("FF010203\r\n", 65536), tebibyte,
         "p.pal, line 65537: " + moreThanMost},
        {"hex, the most colours, then zeros", lines("010203\n", 65535), tebibyte,
         "p.pal, line 65536: the line is longer than 1024 characters"},
        {"GIMP, blank lines past 16 MiB", "GIMP Palette\n1 2 3\n" + std::string(17 << 20, '\n'), 0,
         "p.pal, line 16777200: " + tooLong},
        {"hex, blank lines past 16 MiB", "010203\n" + std::string(17 << 20, '\n'), 0,
         "p.pal, line 16777211: " + tooLong},
        {"GIMP, comments past 16 MiB", "GIMP Palette\n1 2 3\n" + lines("# comment\n", 2000000), 0,
         "p.pal, line 1677722: " + tooLong},
        {"JASC-PAL, its colours, then zeros", "JASC-PAL\n0100\n2\n1 2 3\n4 5 6\n", tebibyte,
         "2 colours"},
        // Zeros read as empty blocks of no type, and a name's characters as a name.
        {"ASE, a colour, then zeros",
         "ASEF\0\x01\0\0\xff\xff\xff\xff\0\x01\0\0\0\x0e\0\x01\0\0Gray\0\0\0\0\0\x02"s, tebibyte,
         "p.pal, offset 16777244: block 2796204: its names and blocks other than colours run past "
         "16 MiB, more than any palette file's"},
        {"ACO, a name of 4 billion characters", "\0\x02\0\x01\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\xff"s,
         tebibyte, "p.pal, offset 4: its names run past 16 MiB, more than any palette file's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        test::writeFile(folder / "p.pal", c.head);
        // A size of 0 leaves the head alone. GTEST_SKIP returns from the whole test, so no case
        // after one that cannot be made is run.
        if (c.size && ::truncate((folder / "p.pal").c_str(), static_cast<off_t>(c.size)) != 0)
            GTEST_SKIP() << "this file system holds no file of 1 TiB, even a sparse one";
        std::string outcome;
        const std::string failure = test::failureOf([&] {
            outcome =
                std::to_string(
                    readPalette({folder / "p.pal", std::nullopt}, std::nullopt).colours.size()) +
                " colours";
        });
        // One comparison serves both kinds of case: the colour count when nothing failed, and the
        // message otherwise.
        EXPECT_EQ(failure == "no failure" ? outcome : failure, c.outcome);
    }
}

} // namespace
} // namespace tintmill
