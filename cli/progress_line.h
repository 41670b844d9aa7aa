// The progress line of a batch on a terminal.
#pragma once

#include "cli/console.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace tintmill::cli {

// "converted N of M" on one line of a terminal, redrawn at most ten times a second. It is
// cleared with spaces rather than an escape sequence, which older Windows consoles show.
class Progress {
public:
    Progress(Console& console, std::size_t total)
        : m_console(console), m_total(total), m_shown(console.errIsTerminal() && total > 1) {}

    void update(std::size_t done) {
        if (!m_shown)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (m_lastDrawn && done != m_total && now - *m_lastDrawn < std::chrono::milliseconds(100))
            return;
        const std::string line =
            "converted " + std::to_string(done) + " of " + std::to_string(m_total);
        m_console.err("\r" + line);
        m_lastDrawn = now;
        m_width = line.size();
    }

    // Before any other line is written to standard error, and at the end.
    void clear() {
        if (m_width > 0) {
            std::string blank(m_width + 2, ' ');
            blank.front() = '\r';
            blank.back() = '\r';
            m_console.err(blank);
        }
        m_width = 0;
    }

    bool shown() const { return m_shown; }

private:
    Console& m_console;
    std::size_t m_total;
    bool m_shown;
    std::optional<std::chrono::steady_clock::time_point> m_lastDrawn;
    std::size_t m_width = 0; // of the line on screen; 0 when there is none
};

} // namespace tintmill::cli
