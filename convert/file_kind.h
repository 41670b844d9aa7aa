// What a file that is no palette is, told by its first bytes, for the messages that refuse it.
// Internal to the library.
#pragma once

#ifndef TINTMILL_CONVERT_INTERNALS
#error "internal to the conversion library; programs include its headers in tintmill/"
#endif

#include "formats/format.h"

#include <optional>
#include <string_view>

namespace tintmill {

// "a JPEG picture", "a zip archive", "a KDE colour scheme", "a Linux program or library (ELF)":
// what a file starting so is, with its article, where its signature or its first lines tell.
// Nothing for an empty file, for a file they tell nothing of, and for plain text.
std::optional<std::string_view> fileKind(const FileStart& start);

} // namespace tintmill
