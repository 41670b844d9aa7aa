// What tintmill-convert needs of the system it runs on: its arguments in UTF-8, the three
// standard streams, and whether a person is watching standard error. One implementation per
// operating system (console_posix.cpp, console_win32.cpp).
#pragma once

#include "tintmill/standard_streams.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tintmill::cli {

class Console {
public:
    virtual ~Console() = default;
    // Standard input to its end, or nothing when it holds more than `limit` bytes; throws
    // ConversionError when it cannot be read.
    virtual std::optional<std::string> in(std::size_t limit) = 0;
    // Text, or a palette's bytes as they are.
    virtual void out(std::string_view text) = 0;
    virtual void err(std::string_view text) = 0;
    // Why some text for standard output could not be written, or nothing.
    virtual std::error_code outError() const = 0;
    // Whether standard error is a terminal, where a progress line may be redrawn.
    virtual bool errIsTerminal() const = 0;
    // Whether standard output is a terminal that shows colours given by escape sequences:
    // on Windows, a console whose virtual-terminal processing could be turned on.
    virtual bool outTakesEscapes() = 0;
    // Whether standard output is a terminal, where a palette's bytes that are no text are
    // not written.
    virtual bool outIsTerminal() const = 0;
};

// The program's arguments after its name, in UTF-8 whatever the system's own encoding.
std::vector<std::string> arguments(int argc, char** argv);

// The console of this process, which was started without the standard streams `missing`
// (see fillMissingStandardStreams()): reading or writing one of those fails as it did.
Console& systemConsole(MissingStreams missing);

} // namespace tintmill::cli
