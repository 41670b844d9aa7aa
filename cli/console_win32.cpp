#include "cli/console.h"

#include "tintmill/text_paths.h"
#include "tintmill/types.h"

#include <windows.h>

#include <shellapi.h>

namespace tintmill::cli {

namespace {

// A console shows UTF-16 text; a pipe or file gets the UTF-8 bytes.
std::error_code write(DWORD which, std::string_view text) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return std::make_error_code(std::errc::bad_file_descriptor);
    DWORD mode = 0;
    DWORD written = 0;
    BOOL done = FALSE;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = toWide(text);
        done = ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                               nullptr);
    } else {
        done = ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    if (!done)
        return {static_cast<int>(::GetLastError()), std::system_category()};
    return {};
}

class Win32Console final : public Console {
public:
    std::optional<std::string> in(std::size_t limit) override {
        const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
        std::string bytes;
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            return bytes;
        char buffer[4096];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
                // The writing end of a pipe closed: its end.
                if (::GetLastError() == ERROR_BROKEN_PIPE)
                    return bytes;
                throw ConversionError("cannot read standard input");
            }
            if (got == 0)
                return bytes;
            if (bytes.size() + got > limit)
                return std::nullopt;
            bytes.append(buffer, got);
        }
    }
    void out(std::string_view text) override {
        if (const std::error_code error = write(STD_OUTPUT_HANDLE, text); error && !m_outError)
            m_outError = error;
    }
    void err(std::string_view text) override { (void)write(STD_ERROR_HANDLE, text); }
    std::error_code outError() const override { return m_outError; }
    bool errIsTerminal() const override {
        DWORD mode = 0;
        return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    }
    // Windows 10 and later interpret escape sequences once asked to; earlier consoles
    // refuse the mode, and a pipe or file has no console mode at all.
    bool outTakesEscapes() override {
        const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (!::GetConsoleMode(handle, &mode))
            return false;
        return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
               ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    bool outIsTerminal() const override {
        DWORD mode = 0;
        return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    }

private:
    std::error_code m_outError;
};

} // namespace

std::vector<std::string> arguments(int, char**) {
    // The narrow arguments are in the ANSI code page, which cannot hold every file name:
    // take the wide ones.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; wide && i < count; ++i)
        result.push_back(toUtf8(wide[i]));
    ::LocalFree(wide);
    return result;
}

// A missing stream has no handle here (see fillMissingStandardStreams), as the console's
// calls expect of one.
Console& systemConsole(MissingStreams) {
    static Win32Console console;
    return console;
}

} // namespace tintmill::cli
