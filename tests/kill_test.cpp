// A conversion killed at any moment, by any signal, leaves no temporary file and never a
// partial destination: the old palette or the new one, whole.
#include "support/palette_files.h"
#include "tintmill/pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <random>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tintmill {
namespace {

using test::ScratchFolder;
namespace fs = std::filesystem;

TEST(Kill, NothingLeftBehindAndNoPartialDestination) {
    ScratchFolder folder;
    const auto paletteA = test::samplePalette();
    auto paletteB = paletteA;
    std::reverse(paletteB.begin(), paletteB.end());
    test::writeFile(folder / "a.pal", test::rawBytes(paletteA));
    test::writeFile(folder / "b.pal", test::rawBytes(paletteB));
    const std::string oldText = test::jascText(paletteA);
    const std::string newText = test::jascText(paletteB);
    const std::string freshRiff = test::riffBytes(paletteA);
    test::writeFile(folder / "out.pal", oldText);

    // Conversions the children completed, counted where the parent can see them.
    auto* completed = static_cast<std::atomic<long>*>(::mmap(nullptr, sizeof(std::atomic<long>),
                                                             PROT_READ | PROT_WRITE,
                                                             MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(completed, MAP_FAILED);
    new (completed) std::atomic<long>(0);

    // Helpers that the killed children leave become ours, so that we can wait for them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    constexpr int kills = 600;
    constexpr int signals[] = {SIGKILL, SIGTERM, SIGINT};
    // Kills land anywhere in the first few rounds, however fast this machine is today.
    const auto start = std::chrono::steady_clock::now();
    runPass(folder / "b.pal", FormatTag::SC, folder / "out.pal", FormatTag::JASC);
    runPass(folder / "a.pal", FormatTag::SC, folder / "fresh.pal", FormatTag::MS);
    fs::remove(folder / "fresh.pal");
    test::writeFile(folder / "out.pal", oldText);
    const auto round = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delayMicroseconds(
        0, std::max(4000L, static_cast<long>(3 * round.count())));
    for (int i = 0; i < kills; ++i) {
        const int signal = signals[i % 3];
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Replaces an existing file and makes a new one, over and over, until killed.
            for (long n = 0;; ++n) {
                runPass(folder / (n % 2 ? "a.pal" : "b.pal"), FormatTag::SC, folder / "out.pal",
                        FormatTag::JASC);
                runPass(folder / "a.pal", FormatTag::SC, folder / "fresh.pal", FormatTag::MS);
                fs::remove(folder / "fresh.pal");
                completed->fetch_add(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << i;
        EXPECT_EQ(WTERMSIG(status), signal);
        // A helper the conversion started may outlive it by a moment: it comes to us.
        while (::waitpid(-1, nullptr, 0) > 0)
            ;

        for (const auto& name : folder.names()) {
            EXPECT_TRUE(name == "a.pal" || name == "b.pal" || name == "out.pal" ||
                        name == "fresh.pal")
                << "left behind after kill " << i << " by signal " << signal << ": " << name;
        }
        const std::string out = test::readFile(folder / "out.pal");
        EXPECT_TRUE(out == oldText || out == newText) << "partial destination after kill " << i;
        if (fs::exists(folder / "fresh.pal")) {
            EXPECT_EQ(test::readFile(folder / "fresh.pal"), freshRiff)
                << "partial new file after kill " << i;
            fs::remove(folder / "fresh.pal");
        }
        // Clean up after a failure, so that one stray file is reported once.
        for (const auto& name : folder.names()) {
            if (name.starts_with(".tintmill-"))
                fs::remove(folder / name);
        }
    }
    std::cout << kills << " kills; the children completed " << completed->load()
              << " rounds of two conversions\n";
    EXPECT_GT(completed->load(), 0);
    ::munmap(completed, sizeof(std::atomic<long>));
}

// Runs `work` in a child process and waits for it; whether it ended normally.
bool inChild(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string failure = test::failureOf(work);
        ::_exit(failure == "no failure" ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::vector<std::string> temporaryFilesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& name : test::namesIn(folder)) {
        if (name.starts_with(".tintmill-"))
            found.push_back(name);
    }
    return found;
}

// A FUSE file system that has no anonymous files, as sshfs and NTFS-3G have none: the new
// file is written under a temporary name there. A signal that can be caught leaves nothing;
// after SIGKILL, the next conversion into the folder removes what the dead run left, and
// never the file of a run that still lives.
TEST(Kill, TemporaryFilesOnAFuseFileSystem) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a FUSE file system";
    if (std::system("command -v bindfs >/dev/null") != 0 || ::access("/dev/fuse", R_OK) != 0)
        GTEST_SKIP() << "needs bindfs and /dev/fuse (FUSE)";
    ScratchFolder folder;
    fs::create_directory(folder / "disk");
    fs::create_directory(folder / "fuse");
    const std::string mount =
        "bindfs " + folder.path().string() + "/disk " + folder.path().string() + "/fuse";
    if (std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a FUSE file system here";
    struct Unmount {
        fs::path at;
        ~Unmount() { (void)std::system(("umount " + at.string()).c_str()); }
    } unmount{folder.path() / "fuse"};
    const int anonymous = ::open((folder / "fuse").c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (anonymous >= 0) {
        ::close(anonymous);
        GTEST_SKIP() << "this FUSE file system has anonymous files after all";
    }

    const fs::path fuse = folder / "fuse";
    const auto palette = test::samplePalette();
    test::writeFile(folder / "a.pal", test::rawBytes(palette));
    test::writeFile(fuse / "out.pal", "old");
    const auto later = [&] {
        runPass(folder / "a.pal", FormatTag::SC, fuse / "later.pal", FormatTag::MS);
    };

    constexpr int kills = 150;
    constexpr int signals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
    std::mt19937 random(4321);
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    int liveFilesKept = 0;
    int debrisRemoved = 0;
    for (int i = 0; i < kills; ++i) {
        const int signal = signals[i % 4];
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                runPass(folder / "a.pal", FormatTag::SC, fuse / "out.pal", FormatTag::JASC);
                runPass(folder / "a.pal", FormatTag::SC, fuse / "fresh.pal", FormatTag::MS);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        if (signal == SIGKILL) {
            // Caught with its file open, the run is alive: a later conversion leaves it be.
            ::kill(child, SIGSTOP);
            ::waitpid(child, nullptr, WUNTRACED);
            const auto live = temporaryFilesIn(fuse);
            ASSERT_TRUE(inChild(later));
            for (const auto& name : live) {
                EXPECT_TRUE(fs::exists(fuse / name)) << "a live run's file removed: " << name;
                ++liveFilesKept;
            }
        }
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "kill " << i;
        EXPECT_EQ(WTERMSIG(status), signal);
        if (signal == SIGKILL) {
            const auto debris = temporaryFilesIn(fuse);
            ASSERT_TRUE(inChild(later));
            EXPECT_EQ(temporaryFilesIn(fuse), std::vector<std::string>{})
                << "debris of a dead run left after kill " << i;
            debrisRemoved += static_cast<int>(debris.size());
        } else {
            EXPECT_EQ(temporaryFilesIn(fuse), std::vector<std::string>{})
                << "left behind after kill " << i << " by signal " << signal;
        }
        const std::string out = test::readFile(fuse / "out.pal");
        EXPECT_TRUE(out == "old" || out == test::jascText(palette)) << "partial destination";
        for (const auto& name : temporaryFilesIn(fuse))
            fs::remove(fuse / name);
    }
    std::cout << kills << " kills on FUSE; " << liveFilesKept << " files of stopped runs kept, "
              << debrisRemoved << " files of killed runs removed\n";
}

} // namespace
} // namespace tintmill
