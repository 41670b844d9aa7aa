// What a conversion costs beyond the file I/O it cannot avoid: each direction against a
// baseline that reads the source, writes and syncs a temporary file and renames it.
#include "tintmill/output.h"
#include "tintmill/palette.h"
#include "tintmill/pass.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tintmill::FormatTag;

// A whole conversion as tintmill-convert makes one: the library's call, then the file replaced.
void convertFile(const fs::path& source, FormatTag from, const fs::path& dest, FormatTag to) {
    tintmill::replaceFile(dest, tintmill::convertPalette({source, std::nullopt}, from, to).bytes,
                          {});
}

struct BenchFolder {
    fs::path path = fs::temp_directory_path() / ("tintmill-bench-" + std::to_string(::getpid()));
    BenchFolder() {
        fs::create_directories(path);
        std::string raw;
        for (int i = 0; i < 768; ++i)
            raw += static_cast<char>(i * 7 % 256);
        write("palette.SC", raw);
        for (const FormatTag tag : tintmill::desktopFormats()) {
            if (tag != FormatTag::SC)
                tintmill::rewritePalette(source(FormatTag::SC), FormatTag::SC, source(tag), tag);
        }
        // The command line's other formats, from the same palette (VGA at 6 bits).
        for (const FormatTag tag : tintmill::writableFormats()) {
            if (!fs::exists(source(tag)))
                convertFile(source(FormatTag::SC), FormatTag::SC, source(tag), tag);
        }
        // A palette of the most colours, in every format that holds them.
        tintmill::PaletteColours most(tintmill::maxPaletteColours);
        for (std::size_t i = 0; i < most.size(); ++i)
            most[i] = {static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i),
                       static_cast<unsigned char>(i * 7)};
        for (const FormatTag tag : tintmill::writableFormats()) {
            if (tintmill::mostColours(tag) == most.size())
                write(mostSource(tag).filename().string(),
                      tintmill::paletteBytes(most, tag, "most"));
        }
    }
    ~BenchFolder() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    fs::path source(FormatTag tag) const {
        return path / ("palette." + std::string(tintmill::formatTagText(tag)));
    }
    fs::path mostSource(FormatTag tag) const {
        return path / ("most." + std::string(tintmill::formatTagText(tag)));
    }
};

const BenchFolder& folder() {
    static const BenchFolder instance;
    return instance;
}

void convert(benchmark::State& state, FormatTag from, FormatTag to) {
    const fs::path source = folder().source(from);
    const fs::path dest = folder().path / "out.pal";
    for (auto _ : state)
        tintmill::runPass(source, from, dest, to);
}

// The same system work as a binary conversion, done as plainly as possible; with
// `syncFolder`, the rename is also made durable, as the conversion does.
void fileIoOnly(benchmark::State& state, bool syncFolder) {
    const fs::path source = folder().source(FormatTag::SC);
    const fs::path temp = folder().path / "baseline.tmp";
    const fs::path dest = folder().path / "baseline.pal";
    char buffer[4096];
    for (auto _ : state) {
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t size = ::read(in, buffer, sizeof buffer);
        ::close(in);
        const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(::write(out, buffer, static_cast<size_t>(size)));
        ::fsync(out);
        ::close(out);
        ::rename(temp.c_str(), dest.c_str());
        if (syncFolder) {
            const int dir = ::open(folder().path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::fsync(dir);
            ::close(dir);
        }
    }
}

BENCHMARK_CAPTURE(fileIoOnly, file_synced, false);
BENCHMARK_CAPTURE(fileIoOnly, file_and_folder_synced, true);

// The command line's whole-palette conversion, which opens the source once (its start for the
// format check, then the palette) and writes it in one piece.
void convertWhole(benchmark::State& state, FormatTag from, FormatTag to) {
    const fs::path source = folder().source(from);
    const fs::path dest = folder().path / "out.pal";
    for (auto _ : state)
        convertFile(source, from, dest, to);
}

// Every format of the table written here to raw, and raw to every format written, e.g.
// palette/GPL_to_SC; raw to raw once. The formats only written (HTML, CSS) only as
// destinations.
const bool wholeRegistered = [] {
    const auto add = [](FormatTag from, FormatTag to) {
        const std::string name = "palette/" + std::string(tintmill::formatTagText(from)) + "_to_" +
                                 std::string(tintmill::formatTagText(to));
        benchmark::RegisterBenchmark(name.c_str(), convertWhole, from, to);
    };
    for (const FormatTag tag : tintmill::writableFormats()) {
        if (tintmill::isReadable(tag))
            add(tag, FormatTag::SC);
        if (tag != FormatTag::SC)
            add(FormatTag::SC, tag);
    }
    return true;
}();

// A palette of the most colours, from every format that holds them to RIFF and back, e.g.
// most/GPL_to_MS: a long palette read and written whole (the formats only written, only
// from RIFF).
void convertMost(benchmark::State& state, FormatTag from, FormatTag to) {
    const fs::path source = folder().mostSource(from);
    const fs::path dest = folder().path / "out.pal";
    for (auto _ : state)
        convertFile(source, from, dest, to);
}

const bool mostRegistered = [] {
    const auto add = [](FormatTag from, FormatTag to) {
        const std::string name = "most/" + std::string(tintmill::formatTagText(from)) + "_to_" +
                                 std::string(tintmill::formatTagText(to));
        benchmark::RegisterBenchmark(name.c_str(), convertMost, from, to);
    };
    for (const FormatTag tag : tintmill::writableFormats()) {
        if (tintmill::mostColours(tag) != tintmill::maxPaletteColours)
            continue;
        if (tintmill::isReadable(tag))
            add(tag, FormatTag::MS);
        if (tag != FormatTag::MS)
            add(FormatTag::MS, tag);
    }
    return true;
}();

// Every direction of the format table, e.g. convert/JASC_to_SC.
const bool directionsRegistered = [] {
    for (const FormatTag from : tintmill::desktopFormats()) {
        for (const FormatTag to : tintmill::desktopFormats()) {
            if (from == to)
                continue;
            const std::string name = "convert/" + std::string(tintmill::formatTagText(from)) +
                                     "_to_" + std::string(tintmill::formatTagText(to));
            benchmark::RegisterBenchmark(name.c_str(), convert, from, to);
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
