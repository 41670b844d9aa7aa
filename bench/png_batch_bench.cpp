// A batch of 1,000 Lospec-style PNG strips (cells of 32 pixels) converted to hex lists by
// tintmill-convert, against a batch of 1,000 JASC-PAL files of the same palettes; the two
// interleaved round by round, so that both see the same machine. Prints the median time
// per file of each and their ratio.
//
// Usage: tintmill_png_batch_bench [--n=1000] [--rounds=5] [--dir=/var/tmp]
#include "tintmill/palette.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef TINTMILL_CONVERT_PROGRAM
#error "TINTMILL_CONVERT_PROGRAM must name the tintmill-convert program"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tintmill::FormatTag;

// Ends the whole run with status 1; the temporary folder made under root is then left in place,
// since the removal near the end is not reached.
[[noreturn]] void die(const std::string& what) {
    std::cerr << "tintmill_png_batch_bench: " << what << "\n";
    std::exit(1);
}

// Palette `index`: 8 to 64 colours, as Lospec's are.
tintmill::PaletteColours palette(std::size_t index) {
    // Seeded from the index, so palette i is the same on every run and in both batches; 8 +
    // random() % 57 gives 8 to 64 colours, e.g. a remainder of 56 gives 64.
    std::minstd_rand random(static_cast<unsigned>(index) + 1);
    tintmill::PaletteColours colours(8 + random() % 57);
    for (tintmill::PaletteEntry& colour : colours) {
        // Each channel keeps only the low byte of the generator's next value.
        colour = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                  static_cast<unsigned char>(random())};
    }
    return colours;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // The flush is checked so that a short write stops the run instead of leaving a truncated
    // source to be timed.
    if (!out.flush())
        die("cannot write " + path.string());
}

// Runs tintmill-convert --to hex over every file of `sources` into `out`; the seconds taken.
double convertBatch(const fs::path& sources, const fs::path& out) {
    // Emptied each round so every round writes new files rather than replacing the last round's
    // outputs.
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args{TINTMILL_CONVERT_PROGRAM, "--to", "hex", "--output-dir",
                                  out.string()};
    // Every source goes into one argument list, so the batch is one process and its start-up is
    // paid once per round.
    for (const auto& entry : fs::directory_iterator(sources))
        args.push_back(entry.path().string());
    // These pointers point into the strings of args, which must not change until the spawn has
    // run.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The time covers the spawn and the wait, so process start-up is part of the per-file cost,
    // shared out over n.
    const auto started = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        die("cannot start " + args[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die("the batch of " + sources.string() + " failed");
    return std::chrono::duration<double>(Clock::now() - started).count();
}

// Takes a copy so the caller's order is kept; with an even count it takes the upper middle value,
// e.g. index 2 of 4.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    std::size_t n = 1000;
    int rounds = 5;
    fs::path dir = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--n="))
            n = std::stoul(arg.substr(4));
        else if (arg.starts_with("--rounds="))
            rounds = std::stoi(arg.substr(9));
        else if (arg.starts_with("--dir="))
            dir = arg.substr(6);
        else
            die("unknown argument " + arg);
    }
    // The process id keeps concurrent runs from sharing a folder.
    const fs::path root = dir / ("tintmill-png-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "png");
    fs::create_directories(root / "jasc");
    for (std::size_t i = 0; i < n; ++i) {
        const tintmill::PaletteColours colours = palette(i);
        const std::string name = "p" + std::to_string(i);
        writeFile(root / "png" / (name + ".png"),
                  tintmill::paletteBytes(colours, FormatTag::PNG, {.name = name, .cellSize = 32}));
        writeFile(root / "jasc" / (name + ".pal"),
                  tintmill::paletteBytes(colours, FormatTag::JASC, name));
    }
    std::vector<double> png;
    std::vector<double> jasc;
    // Each round times PNG and then JASC, so a change in the machine's load affects both series
    // alike.
    for (int round = 0; round < rounds; ++round) {
        png.push_back(convertBatch(root / "png", root / "out-png"));
        jasc.push_back(convertBatch(root / "jasc", root / "out-jasc"));
    }
    fs::remove_all(root);
    // Median seconds divided by n, times 1e6, gives microseconds per file, e.g. 0.5 s over 1000
    // files is 500 us.
    const double perPng = median(png) / static_cast<double>(n) * 1e6;
    const double perJasc = median(jasc) / static_cast<double>(n) * 1e6;
    std::printf("%zu files, %d rounds, medians per file:\n", n, rounds);
    std::printf("  32x PNG strips to hex: %8.1f us\n", perPng);
    std::printf("  JASC-PAL to hex:       %8.1f us\n", perJasc);
    // Above 1 means a PNG strip costs more per file than its JASC-PAL copy.
    std::printf("  ratio PNG / JASC:      %8.2f\n", perPng / perJasc);
    return 0;
}
