// A destination is replaced only where the user may write it, keeps its access control list
// and user attributes, follows no link that another user planted, and never grants more
// than the old file did. Cases that need another user run in a child that becomes `nobody`.
#include "support/palette_files.h"
#include "tintmill/pass.h"
#include "tintmill/text_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tintmill {
namespace {

using test::ScratchFolder;
namespace fs = std::filesystem;

// The uid, and also the gid, that failureAs gives up root for.
constexpr uid_t nobody = 65534;
constexpr uid_t stranger = 4343; // a user who is neither root nor nobody

// `nobodyWithoutProc`: nobody in a sandbox without /proc, as in a chroot.
enum class User { root, nobody, nobodyWithoutProc };

// The message of `run` (or "no failure"), run in a child as `user`.
std::string failureAs(User user, const std::function<void()>& run) {
    // The child sends its failure message through the pipe, and the parent reads it until end of
    // file. Exit 5 means the /proc-less sandbox could not be made, 3 means the identity could not
    // be dropped, and 4 means a short write. Any non-zero exit turns into a "child failed" string
    // that no expected outcome matches.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("test could not make a pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // A private mount namespace is made first, with / marked recursively private so that
        // detaching /proc does not reach the parent's mounts. The final access() makes sure /proc
        // is really gone.
        if (user == User::nobodyWithoutProc &&
            (::unshare(CLONE_NEWNS) != 0 ||
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::umount2("/proc", MNT_DETACH) != 0 || ::access("/proc/self/fd", F_OK) == 0))
            ::_exit(5);
        // The groups are cleared and the gid changed before the uid, because once the uid is
        // nobody the process may no longer change its groups. Clearing the supplementary groups
        // keeps root's groups from granting access.
        if (user != User::root &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
             ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(3);
        const std::string message = test::failureOf(run);
        // A single write; if it comes up short, the child exits 4 rather than send half a message.
        const bool written =
            ::write(pipeEnds[1], message.data(), message.size()) == ssize_t(message.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(pipeEnds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed with status " + std::to_string(status);
    return message;
}

void own(const fs::path& path, uid_t owner, mode_t mode) {
    // lchown re-owns a symbolic link itself rather than its target. The group is set to the same
    // number as the owner.
    if (::lchown(path.c_str(), owner, owner) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("test could not set the owner of " + path.string());
}

// Sets or clears a file flag such as FS_IMMUTABLE_FL; false where the system refuses.
bool setFlag(const fs::path& path, int flag, bool on) {
    // The current flags are read and only the one bit is changed, so other flags survive. If open
    // or either ioctl fails, the result is false.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

constexpr const char* skipUnlessRoot =
    "needs root (to act as other users); run the tests as root to include these cases";

TEST(DestinationRights, ReplacedOnlyWhereTheUserMayWrite) {
    if (::geteuid() != 0)
        GTEST_SKIP() << skipUnlessRoot;
    struct Case {
        const char* name;
        User user;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t fileOwner; // of the existing x.pal
        mode_t fileMode;
        int flag;            // FS_IMMUTABLE_FL, FS_APPEND_FL or 0
        std::string outcome; // the message ($F: the folder), or "no failure"
    };
    // $F in an outcome stands for the folder sub, written as text.
    const Case cases[] = {
        {"your own read-only file", User::nobody, nobody, 0755, nobody, 0444, 0,
         "cannot write sub/x.pal: it is read-only"},
        {"root's file in a folder you may write", User::nobody, nobody, 0755, 0, 0644, 0,
         "cannot write sub/x.pal: permission denied"},
        {"your writable file in a folder you may not write", User::nobody, 0, 0755, nobody, 0666, 0,
         "cannot write sub/x.pal: no permission to write in the folder $F"},
        {"another user's writable file in a sticky folder", User::nobody, 0, 01777, stranger, 0666,
         0,
         "cannot write sub/x.pal: it is another user's file in the folder $F, which is sticky "
         "(only "
         "owners may replace files there)"},
        {"your own writable file", User::nobody, nobody, 0755, nobody, 0644, 0, "no failure"},
        {"root keeps root's rights over a read-only file", User::root, 0, 0755, stranger, 0444, 0,
         "no failure"},
        {"an immutable file", User::root, 0, 0755, 0, 0644, FS_IMMUTABLE_FL,
         "cannot write sub/x.pal: it is immutable"},
        {"an append-only file", User::root, 0, 0755, 0, 0644, FS_APPEND_FL,
         "cannot write sub/x.pal: it is append-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const fs::path sub = folder / "sub";
        const fs::path dest = sub / "x.pal";
        test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
        fs::create_directory(sub);
        test::writeFile(dest, "old");
        // The file is owned before the folder, and the flag is set last, because an immutable or
        // append-only file refuses chown and chmod.
        own(dest, c.fileOwner, c.fileMode);
        own(sub, c.folderOwner, c.folderMode);
        if (c.flag && !setFlag(dest, c.flag, true)) {
            std::cout << "skipped: " << c.name << ": file flags cannot be set here\n";
            continue;
        }
        std::string expected = c.outcome;
        if (const auto at = expected.find("$F"); at != expected.npos)
            expected.replace(at, 2, utf8(sub));

        EXPECT_EQ(
            failureAs(c.user,
                      [&] { runPass(folder / "in.pal", FormatTag::SC, dest, FormatTag::JASC); }),
            expected);

        // The flag is cleared before the checks and before ScratchFolder removes the folder, since
        // an immutable file cannot be deleted.
        if (c.flag)
            setFlag(dest, c.flag, false);
        struct stat status {};
        ASSERT_EQ(::stat(dest.c_str(), &status), 0);
        // The content stays "old" exactly when a failure is expected; every "no failure" case must
        // have replaced it.
        EXPECT_EQ(test::readFile(dest) == "old", expected != "no failure") << "content";
        // A successful replacement keeps the old owner and mode too. For example, root replacing
        // user 4343's 0444 file leaves uid 4343 and 0444.
        EXPECT_EQ(status.st_uid, c.fileOwner) << "owner";
        EXPECT_EQ(status.st_mode & 07777, c.fileMode) << "permission bits";
        // Only x.pal may remain in sub, so a failed or finished pass leaves no temporary file
        // beside it.
        EXPECT_EQ(test::namesIn(sub), std::vector<std::string>{"x.pal"});
    }
}

TEST(DestinationRights, NoLinkOfAnotherUserIsFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << skipUnlessRoot;
    struct Case {
        const char* name;
        User user;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t linkOwner;
        bool followed;
    };
    // In this table a link is followed exactly when it belongs to the running user or to root,
    // whatever the folder's owner or mode.
    const Case cases[] = {
        {"another user's link in a shared sticky folder", User::root, 0, 01777, nobody, false},
        {"the folder owner's link in their sticky folder", User::root, nobody, 01777, nobody,
         false},
        {"another user's link in their own folder", User::root, nobody, 0755, nobody, false},
        {"another user's link in a world-writable folder", User::root, 0, 0777, nobody, false},
        {"your own link in a shared sticky folder", User::root, 0, 01777, 0, true},
        {"root's link in your folder", User::nobody, nobody, 0755, 0, true},
        {"your own link in your folder", User::nobody, nobody, 0755, nobody, true},
        {"another user's link in your folder", User::nobody, nobody, 0755, stranger, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        // The nobody child must be able to reach shared and target.pal, so it is given the scratch
        // folder.
        if (c.user == User::nobody)
            own(folder.path(), nobody, 0755);
        test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
        test::writeFile(folder / "target.pal", "someone's file");
        // The target belongs to the running user and is writable by anyone, so only the link's
        // owner decides the outcome.
        own(folder / "target.pal", c.user == User::nobody ? nobody : 0, 0666);
        const fs::path shared = folder / "shared";
        fs::create_directory(shared);
        fs::create_symlink(folder.path() / "target.pal", shared / "link.pal");
        ASSERT_EQ(::lchown((shared / "link.pal").c_str(), c.linkOwner, c.linkOwner), 0);
        // The folder is given its owner and mode only after the link is made inside it.
        own(shared, c.folderOwner, c.folderMode);

        EXPECT_EQ(failureAs(c.user,
                            [&] {
                                runPass(folder / "in.pal", FormatTag::SC, shared / "link.pal",
                                        FormatTag::JASC);
                            }),
                  c.followed ? "no failure"
                             : "cannot write shared/link.pal: it is another user's symbolic link");
        EXPECT_EQ(test::readFile(folder / "target.pal") == "someone's file", !c.followed);
        // Whether followed or not, the link stays a link: the pass neither replaces it with a
        // regular file nor removes it.
        EXPECT_TRUE(fs::is_symlink(shared / "link.pal"));
    }
}

TEST(DestinationRights, ReplacesWithoutProc) {
    if (::geteuid() != 0)
        GTEST_SKIP() << skipUnlessRoot;
    // Whether this machine lets us make a sandbox without /proc at all.
    if (failureAs(User::nobodyWithoutProc, [] {}) != "no failure")
        GTEST_SKIP() << "cannot unmount /proc in a mount namespace here";
    ScratchFolder folder;
    own(folder.path(), nobody, 0755);
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    // One existing file and one new name, both written as nobody inside a folder owned by nobody.
    for (const char* name : {"existing.pal", "new.pal"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "existing.pal") {
            test::writeFile(folder / name, "old");
            own(folder / name, nobody, 0640);
        }
        EXPECT_EQ(failureAs(User::nobodyWithoutProc,
                            [&] {
                                runPass(folder / "in.pal", FormatTag::SC, folder / name,
                                        FormatTag::MS);
                            }),
                  "no failure");
        EXPECT_EQ(test::readFile(folder / name), test::riffBytes(test::samplePalette()));
    }
    // Exactly three names afterwards, so no temporary file is left.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"existing.pal", "in.pal", "new.pal"}));
}

TEST(DestinationRights, AFolderThatTakesNoNewFilesIsSaidToBeOne) {
    if (::geteuid() != 0)
        GTEST_SKIP() << skipUnlessRoot;
    if (!fs::is_regular_file("/proc/version"))
        GTEST_SKIP() << "needs /proc";
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    // /proc takes no new file even from root, who may write anything else there; nobody
    // may not write there at all.
    const std::string noNewFiles =
        ": the folder /proc takes no new files, and a destination is only replaced by a new "
        "file written beside it";
    // Root gets past the permission checks and fails only because the folder takes no new file.
    // Nobody is stopped earlier, by permissions, for both the existing and the new name.
    const struct {
        User user;
        const char* dest;
        std::string message;
    } cases[] = {
        {User::root, "/proc/version", "cannot write /proc/version" + noNewFiles},
        {User::root, "/proc/new.pal", "cannot write /proc/new.pal" + noNewFiles},
        {User::nobody, "/proc/version", "cannot write /proc/version: permission denied"},
        {User::nobody, "/proc/new.pal",
         "cannot write /proc/new.pal: no permission to write in the folder /proc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dest) + (c.user == User::root ? " as root" : " as nobody"));
        EXPECT_EQ(failureAs(c.user,
                            [&] {
                                runPass(folder.path() / "in.pal", FormatTag::SC, c.dest,
                                        FormatTag::JASC);
                            }),
                  c.message);
    }
    // No failed case may have created a file.
    EXPECT_FALSE(fs::exists("/proc/new.pal"));
}

// An access control list as the system stores it: entries of tag, permissions and id.
std::string accessList(std::initializer_list<std::array<unsigned, 3>> entries) {
    std::string list = {2, 0, 0, 0}; // version 2
    for (const auto& [tag, permissions, id] : entries) {
        for (const unsigned value :
             {tag, tag >> 8, permissions, permissions >> 8, id, id >> 8, id >> 16, id >> 24})
            list += static_cast<char>(value & 0xff);
    }
    return list;
}

// noId is the id for every entry that does not name a user.
constexpr unsigned userObject = 0x01, namedUser = 0x02, groupObject = 0x04, mask = 0x10,
                   other = 0x20, noId = 0xffffffff;

std::optional<std::string> attributeOf(const fs::path& path, const char* name) {
    char value[256];
    // A value longer than 256 bytes, or a missing attribute, makes getxattr fail and gives
    // nullopt. The lists here are 4 + 5 × 8 = 44 bytes.
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

TEST(DestinationRights, AccessListAndUserAttributesAreKept) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    test::writeFile(folder / "x.pal", "old");
    // 0600 plus read-write for user 4343: the owning group has no access.
    const std::string list = accessList({{userObject, 6, noId},
                                         {namedUser, 6, stranger},
                                         {groupObject, 0, noId},
                                         {mask, 6, noId},
                                         {other, 0, noId}});
    if (::setxattr((folder / "x.pal").c_str(), "system.posix_acl_access", list.data(), list.size(),
                   0) != 0 ||
        ::setxattr((folder / "x.pal").c_str(), "user.origin", "scan", 4, 0) != 0)
        GTEST_SKIP() << "this file system keeps no access control lists or user attributes";
    // The mode is read only after the list is set, because the list rewrites the permission bits:
    // user 6, mask 6 and other 0 give 0660.
    struct stat before {};
    ASSERT_EQ(::stat((folder / "x.pal").c_str(), &before), 0);

    runPass(folder / "in.pal", FormatTag::SC, folder / "x.pal", FormatTag::MS);

    EXPECT_EQ(test::readFile(folder / "x.pal"), test::riffBytes(test::samplePalette()));
    // The list must come back byte for byte, not merely grant the same rights.
    EXPECT_EQ(attributeOf(folder / "x.pal", "system.posix_acl_access"), list);
    EXPECT_EQ(attributeOf(folder / "x.pal", "user.origin"), "scan");
    struct stat after {};
    ASSERT_EQ(::stat((folder / "x.pal").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
}

// The folder's default list would give a file newly created in sub rwx for everyone. The
// replacement must instead end up like the old file, with no access list and mode 0600.
TEST(DestinationRights, FolderDefaultListGrantsTheReplacementNothingNew) {
    ScratchFolder folder;
    fs::create_directory(folder / "sub");
    const std::string inherited = accessList({{userObject, 7, noId},
                                              {namedUser, 7, stranger},
                                              {groupObject, 7, noId},
                                              {mask, 7, noId},
                                              {other, 7, noId}});
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    test::writeFile(folder / "sub" / "x.pal", "old");
    ::chmod((folder / "sub" / "x.pal").c_str(), 0600);
    // The default is set after x.pal exists, so the old file has no list of its own.
    if (::setxattr((folder / "sub").c_str(), "system.posix_acl_default", inherited.data(),
                   inherited.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no access control lists";

    runPass(folder / "in.pal", FormatTag::SC, folder / "sub" / "x.pal", FormatTag::JASC);

    EXPECT_EQ(attributeOf(folder / "sub" / "x.pal", "system.posix_acl_access"), std::nullopt);
    struct stat after {};
    ASSERT_EQ(::stat((folder / "sub" / "x.pal").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
}

TEST(DestinationRights, OtherHardLinksKeepTheOldPaletteAndAreReported) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    test::writeFile(folder / "x.pal", "old");
    fs::create_hard_link(folder / "x.pal", folder / "y.pal");
    std::vector<std::string> warnings;
    PassOptions options;
    options.warning = [&](const std::string& text) { warnings.push_back(text); };

    runPass(folder / "in.pal", FormatTag::SC, folder / "x.pal", FormatTag::JASC, options);

    EXPECT_EQ(test::readFile(folder / "x.pal"), test::jascText(test::samplePalette()));
    // y.pal shares the old file's data, so replacing x.pal by a new file leaves y.pal holding the
    // old palette.
    EXPECT_EQ(test::readFile(folder / "y.pal"), "old");
    // A link count of 2 means 1 other name.
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "x.pal had 1 other name (a hard link), which keeps the old palette"});
    // A file with one name says nothing.
    runPass(folder / "in.pal", FormatTag::SC, folder / "x.pal", FormatTag::MS, options);
    // After the first pass, x.pal is a new file with one name, so the second pass adds no warning.
    EXPECT_EQ(warnings.size(), 1u);
}

} // namespace
} // namespace tintmill
