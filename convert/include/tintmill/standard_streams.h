// The standard input, output and error that a program was started with, or without.
#pragma once

namespace tintmill {

// Which standard streams a program was started without (closed by `exec 2>&-`, cron or a
// daemon; on Windows, a handle that leads nowhere).
struct MissingStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Puts a stand-in that holds nothing in the place of each standard stream the program was
// started without (the null device; on Windows no handle, which no file can be given), so
// that no file it opens later takes that place and gets what is written there. Call it
// first in main(), before anything opens a file.
MissingStreams fillMissingStandardStreams();

} // namespace tintmill
