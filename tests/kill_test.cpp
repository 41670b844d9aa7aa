// A conversion killed at any moment, by any signal, leaves no temporary file and never a
// partial destination: the old palette or the new one, whole.
#include "convert/pass.h"
#include "support/palette_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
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

} // namespace
} // namespace tintmill
