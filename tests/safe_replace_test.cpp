// A conversion never loses a file the user has: the destination changes only when a whole
// palette was written, the source is never written, and nothing is left behind.
#include "support/palette_files.h"
#include "tintmill/pass.h"
#include "tintmill/text_paths.h"

#include <gtest/gtest.h>

namespace tintmill {
namespace {

using test::failureOf;
using test::ScratchFolder;
namespace fs = std::filesystem;

TEST(SafeReplace, FailedConversionKeepsAnExistingDestination) {
    ScratchFolder folder;
    // Entry 200 is bad, so most of the palette is written before the failure.
    const std::string text = test::jascHeader + test::fillerLines(200) + "1 2 x\r\n";
    test::writeFile(folder / "in.pal", text);

    // Both targets are tried, and precious.pal is rewritten before each run so the second check
    // does not rely on the first.
    for (const FormatTag to : {FormatTag::SC, FormatTag::MS}) {
        test::writeFile(folder / "precious.pal", "the user's old palette");
        EXPECT_EQ(failureOf([&] {
                      runPass(folder / "in.pal", FormatTag::JASC, folder / "precious.pal", to);
                  }),
                  "in.pal, line 204: blue value \"x\" is not a number");
        EXPECT_EQ(test::readFile(folder / "precious.pal"), "the user's old palette");
        // Only the two original names may remain, so no partly written or temporary file is left
        // beside the destination.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.pal", "precious.pal"}));
    }
}

TEST(SafeReplace, FailedConversionCreatesNoDestination) {
    ScratchFolder folder;
    // Five hundred zero bytes are read as SC. Comparing with "no failure" only requires that the
    // run fails, whatever the message says.
    test::writeFile(folder / "in.pal", std::string(500, '\0'));
    EXPECT_NE(failureOf([&] {
                  runPass(folder / "in.pal", FormatTag::SC, folder / "new.pal", FormatTag::JASC);
              }),
              "no failure");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.pal"});
}

TEST(SafeReplace, LongerOldDestinationIsReplacedWhole) {
    ScratchFolder folder;
    const auto palette = test::samplePalette();
    test::writeFile(folder / "in.pal", test::rawBytes(palette));
    // The old file is far longer than the RIFF output, so a write that kept the old length would
    // leave trailing 'x' bytes and fail the comparison.
    test::writeFile(folder / "out.pal", std::string(5000, 'x'));
    runPass(folder / "in.pal", FormatTag::SC, folder / "out.pal", FormatTag::MS);
    EXPECT_EQ(test::readFile(folder / "out.pal"), test::riffBytes(palette));
}

TEST(SafeReplace, ConvertsAFileOntoItself) {
    ScratchFolder folder;
    const auto palette = test::samplePalette();
    test::writeFile(folder / "same.pal", test::rawBytes(palette));
    // Source and destination are the same path, so the source must be read in full before the
    // destination is replaced.
    runPass(folder / "same.pal", FormatTag::SC, folder / "same.pal", FormatTag::JASC);
    EXPECT_EQ(test::readFile(folder / "same.pal"), test::jascText(palette));
    runPass(folder / "same.pal", FormatTag::JASC, folder / "same.pal", FormatTag::MS);
    EXPECT_EQ(test::readFile(folder / "same.pal"), test::riffBytes(palette));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"same.pal"});
}

TEST(SafeReplace, SymbolicLinkDestinationKeepsTheLinkAndReplacesItsTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    ScratchFolder folder;
    const auto palette = test::samplePalette();
    fs::create_directory(folder / "real");
    test::writeFile(folder / "real" / "target.pal", "old");
    // The link target is relative, so it resolves against the link's own folder to
    // real/target.pal.
    fs::create_symlink(fs::path("real") / "target.pal", folder / "link.pal");
    test::writeFile(folder / "in.pal", test::rawBytes(palette));

    runPass(folder / "in.pal", FormatTag::SC, folder / "link.pal", FormatTag::MS);

    // The link must survive as a link; replacing the link path with a new regular file would break
    // this check while target.pal stayed "old".
    EXPECT_TRUE(fs::is_symlink(folder / "link.pal"));
    EXPECT_EQ(test::readFile(folder / "real" / "target.pal"), test::riffBytes(palette));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.pal", "link.pal", "real"}));
}

TEST(SafeReplace, ExistingDestinationKeepsItsPermissionBits) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no permission bits";
#endif
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    // Each mode is set on a fresh "old" file before the run, so every result checks one mode on
    // its own.
    for (const auto bits : {fs::perms(0640), fs::perms(0604), fs::perms(0755)}) {
        test::writeFile(folder / "out.pal", "old");
        fs::permissions(folder / "out.pal", bits);
        runPass(folder / "in.pal", FormatTag::SC, folder / "out.pal", FormatTag::JASC);
        EXPECT_EQ(fs::status(folder / "out.pal").permissions(), bits);
    }
}

TEST(SafeReplace, MissingSourceIsNeverCreated) {
    for (const FormatTag from : test::desktopTags) {
        SCOPED_TRACE(std::string(formatTagText(from)));
        ScratchFolder folder;
        // otherTag picks the destination tag, so each source format is run once against a
        // destination other than itself.
        const FormatTag to = test::otherTag(from);
        EXPECT_EQ(failureOf([&] { runPass(folder / "missing.pal", from, folder / "out.pal", to); }),
                  "cannot open missing.pal: No such file or directory");
        EXPECT_TRUE(folder.names().empty());
    }
}

TEST(SafeReplace, DestinationInAMissingFolderFailsCleanly) {
    ScratchFolder folder;
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    const std::string message = failureOf([&] {
        runPass(folder / "in.pal", FormatTag::SC, folder / "gone" / "out.pal", FormatTag::MS);
    });
#ifdef _WIN32
    // The reason is the system's own wording.
    EXPECT_TRUE(message.starts_with("cannot write gone\\out.pal: ")) << message;
#else
    // Outside Windows the message names the missing folder itself, not only the path that failed.
    EXPECT_EQ(message, "cannot write gone/out.pal: the folder gone does not exist");
#endif
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.pal"});
}

TEST(SafeReplace, SourceThatIsAFolderFailsCleanly) {
    ScratchFolder folder;
    fs::create_directory(folder / "dir.pal");
    test::writeFile(folder / "out.pal", "old");
    for (const FormatTag from : test::desktopTags) {
        SCOPED_TRACE(std::string(formatTagText(from)));
        const FormatTag to = test::otherTag(from);
        EXPECT_EQ(failureOf([&] { runPass(folder / "dir.pal", from, folder / "out.pal", to); }),
                  "dir.pal is a folder, not a palette file");
        EXPECT_EQ(test::readFile(folder / "out.pal"), "old");
        // Each failed run must leave out.pal and the folder unchanged, for every source format in
        // turn.
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"dir.pal", "out.pal"}));
    }
}

TEST(SafeReplace, PathWithoutAFileNameIsShownAsGiven) {
    ScratchFolder folder;
    fs::create_directory(folder / "dir");
    test::writeFile(folder / "in.pal", test::rawBytes(test::samplePalette()));
    // A trailing separator leaves an empty file name, and the message must show the path as given,
    // separator included.
    const fs::path withSeparator = folder.path() / "dir" / "";
    const std::string shown = utf8(withSeparator);
    EXPECT_EQ(failureOf([&] {
                  runPass(withSeparator, FormatTag::SC, folder / "out.pal", FormatTag::MS);
              }),
              shown + " is a folder, not a palette file");
    EXPECT_EQ(
        failureOf([&] { runPass(folder / "in.pal", FormatTag::SC, withSeparator, FormatTag::MS); }),
        "cannot write " + shown + ": it is a folder");
    // The root path also has no file name, and reading from it must give the same folder message.
    const fs::path root = folder.path().root_path();
    EXPECT_EQ(failureOf([&] { runPass(root, FormatTag::JASC, folder / "out.pal", FormatTag::SC); }),
              utf8(root) + " is a folder, not a palette file");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"dir", "in.pal"}));
}

} // namespace
} // namespace tintmill
