// A batch as tintmill-convert runs it: 2,000 palettes converted into one folder, each
// synced, the folder synced once at the end. Compared in the same run with a baseline that
// does the same file work for the same files: read the source, write a temporary file,
// sync it, rename it into place, and sync the folder once.
#include "tintmill/pass.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tintmill::FormatTag;

constexpr int batchSize = 2000;

std::string tagName(FormatTag tag) {
    return std::string(tintmill::formatTagText(tag));
}

// One folder of sources per format, each a different palette, made once.
struct BatchFolder {
    fs::path path = fs::temp_directory_path() / ("tintmill-batch-" + std::to_string(::getpid()));
    BatchFolder() {
        for (const FormatTag tag : tintmill::paletteFormats())
            fs::create_directories(path / tagName(tag));
        for (int i = 0; i < batchSize; ++i) {
            std::string raw;
            for (int j = 0; j < 768; ++j)
                raw += static_cast<char>((j * 7 + i) % 256);
            const fs::path rawFile = source(FormatTag::SC, i);
            std::ofstream(rawFile, std::ios::binary) << raw;
            for (const FormatTag tag : tintmill::paletteFormats())
                tintmill::runPass(rawFile, FormatTag::SC, source(tag, i), tag);
        }
    }
    ~BatchFolder() { fs::remove_all(path); }
    fs::path source(FormatTag tag, int i) const {
        return path / tagName(tag) / ("palette-" + std::to_string(i) + ".pal");
    }
    fs::path output() const { return path / "out"; }
};

const BatchFolder& folder() {
    static const BatchFolder instance;
    return instance;
}

// With `replace`, every output exists beforehand (a rebuild); otherwise the output folder
// starts empty (a first build).
void freshOutput(benchmark::State& state, bool replace) {
    state.PauseTiming();
    if (!replace) {
        fs::remove_all(folder().output());
        fs::create_directories(folder().output());
    }
    state.ResumeTiming();
}

void convertBatch(benchmark::State& state, FormatTag from, FormatTag to, bool replace) {
    const fs::path out = folder().output();
    fs::create_directories(out);
    for (int i = 0; i < batchSize && replace; ++i)
        std::ofstream(out / folder().source(from, i).filename()) << "old";
    for (auto _ : state) {
        freshOutput(state, replace);
        for (int i = 0; i < batchSize; ++i) {
            const fs::path source = folder().source(from, i);
            tintmill::rewritePalette(source, from, out / source.filename(), to,
                                     {.syncFolder = false});
        }
        tintmill::syncFolder(out);
    }
    state.counters["per_file_us"] = benchmark::Counter(
        batchSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    fs::remove_all(out);
}

// The file work of a binary conversion, done as plainly as possible.
void baselineBatch(benchmark::State& state, bool replace) {
    const fs::path out = folder().output();
    fs::create_directories(out);
    for (int i = 0; i < batchSize && replace; ++i)
        std::ofstream(out / folder().source(FormatTag::SC, i).filename()) << "old";
    char buffer[4096];
    for (auto _ : state) {
        freshOutput(state, replace);
        for (int i = 0; i < batchSize; ++i) {
            const fs::path source = folder().source(FormatTag::SC, i);
            const fs::path dest = out / source.filename();
            const fs::path temp = out / ".baseline.tmp";
            const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t size = ::read(in, buffer, sizeof buffer);
            ::close(in);
            const int file = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            benchmark::DoNotOptimize(::write(file, buffer, static_cast<size_t>(size)));
            ::fsync(file);
            ::close(file);
            ::rename(temp.c_str(), dest.c_str());
        }
        const int dir = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
    state.counters["per_file_us"] = benchmark::Counter(
        batchSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    fs::remove_all(out);
}

// The baseline, then every direction of the format table, first into an empty folder, then
// replacing every output.
const bool batchesRegistered = [] {
    for (const bool replace : {false, true}) {
        const std::string outputs = replace ? "replacing" : "new";
        benchmark::RegisterBenchmark(("baselineBatch/" + outputs).c_str(), baselineBatch, replace)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        for (const FormatTag from : tintmill::paletteFormats()) {
            for (const FormatTag to : tintmill::paletteFormats()) {
                if (from == to)
                    continue;
                const std::string name =
                    "convertBatch/" + tagName(from) + "_to_" + tagName(to) + "_" + outputs;
                benchmark::RegisterBenchmark(name.c_str(), convertBatch, from, to, replace)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1)
                    ->UseRealTime();
            }
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
