#!/usr/bin/env bash
# The Development component, as another project uses it: installed into a scratch prefix,
# it holds the public headers alone, and a program built against the installed files only
# (find_package(Tintmill), "tintmill/pass.h") converts a palette.
# Usage: development_test.sh <build dir> <C++ compiler> <version>
set -euo pipefail
build=$1
compiler=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --component Development --prefix "$work/prefix" >/dev/null
headers=$(cd "$work/prefix/include" && find . -type f | sed 's|^\./||' | sort)
expected='tintmill/file_error.h
tintmill/formats.h
tintmill/operations.h
tintmill/output.h
tintmill/palette.h
tintmill/pass.h
tintmill/preview.h
tintmill/standard_streams.h
tintmill/text_paths.h
tintmill/types.h'
[ "$headers" = "$expected" ] || fail "installed headers: $headers"

mkdir "$work/user"
cat >"$work/user/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(PaletteUser LANGUAGES CXX)
find_package(Tintmill $version REQUIRED)
add_executable(palette_user main.cpp)
target_link_libraries(palette_user PRIVATE Tintmill::convert)
EOF
cat >"$work/user/main.cpp" <<'EOF'
#include "tintmill/file_error.h"
#include "tintmill/formats.h"
#include "tintmill/palette.h"
#include "tintmill/pass.h"
#include "tintmill/preview.h"
#include "tintmill/text_paths.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int, char** argv) {
    const std::filesystem::path folder = tintmill::pathFromUtf8(argv[1]);
    std::ofstream(folder / "in.pal", std::ios::binary) << std::string(768, '\x7f');
    tintmill::runPass(folder / "in.pal", tintmill::FormatTag::SC, folder / "out.pal",
                      tintmill::FormatTag::JASC);
    std::ifstream out(folder / "out.pal", std::ios::binary);
    std::cout << std::string(std::istreambuf_iterator<char>(out), {}).substr(0, 32);
}
EOF
cmake -S "$work/user" -B "$work/user/build" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/user/build" >/dev/null
output=$("$work/user/build/palette_user" "$work")
[ "$output" = $'JASC-PAL\r\n0100\r\n256\r\n127 127 127' ] || fail "the program wrote: $output"
echo "PASS"
