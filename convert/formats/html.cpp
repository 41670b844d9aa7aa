// A swatch sheet: one HTML file that shows the palette to a person, to hand it to someone who
// has no palette program. A grid of swatches, each with its index (from 0, as palettes count
// their entries), its colour as CSS writes it (#rrggbb, #rrggbbaa when not opaque, over a
// checkerboard) and its name; the palette's name as the title. Self-contained, so that it
// opens the same anywhere, offline and years later: inline CSS only, no script, no font, no
// fetch of any kind. Light or dark as the reader's system prefers. Every text is escaped, and
// the characters HTML cannot hold become U+FFFD. Written only: nothing reads it back.
#include "formats/format.h"
#include "formats/web_text.h"
#include "input/text_lines.h"
#include "input/utf8.h"

#include <string>
#include <string_view>

namespace tintmill {

namespace {

// The page's look: the grid fills the width with cells of a fixed size, so that thousands of
// colours read row by row; the browser lays out only the cells in view.
constexpr std::string_view sheetStyle = R"(:root {
  color-scheme: light dark;
  --page: #ffffff;
  --text: #1a1a1a;
  --quiet: #595959;
  --rule: #d4d4d4;
  --check: #e6e6e6;
}
@media (prefers-color-scheme: dark) {
  :root {
    --page: #161616;
    --text: #ededed;
    --quiet: #a6a6a6;
    --rule: #3d3d3d;
    --check: #5a5a5a;
  }
}
body {
  margin: 1.5rem;
  background: var(--page);
  color: var(--text);
  font: 0.875rem/1.4 system-ui, sans-serif;
}
h1 { margin: 0 0 0.25rem; font-size: 1.375rem; overflow-wrap: anywhere; }
header p { margin: 0 0 1.25rem; color: var(--quiet); }
ol {
  display: grid;
  grid-template-columns: repeat(auto-fill, minmax(9rem, 1fr));
  gap: 0.75rem;
  margin: 0;
  padding: 0;
  list-style: none;
}
li {
  border: 1px solid var(--rule);
  border-radius: 0.375rem;
  overflow: hidden;
  content-visibility: auto;
  contain-intrinsic-size: auto 7.5rem;
}
.swatch { height: 4rem; border-bottom: 1px solid var(--rule); }
.see-through {
  background: linear-gradient(var(--colour), var(--colour)),
    repeating-conic-gradient(var(--check) 0 25%, var(--page) 0 50%) 0 0 / 1rem 1rem;
}
.label { padding: 0.375rem 0.5rem 0.5rem; }
.index { color: var(--quiet); font-variant-numeric: tabular-nums; }
code { font: 0.8125rem ui-monospace, monospace; }
.name { display: block; overflow-wrap: anywhere; }
)";

bool isNoncharacter(char32_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// `text` as HTML's text or a quoted attribute's value: markup escaped, and what a page cannot
// hold (controls other than tabs and line ends, noncharacters) as U+FFFD.
std::string htmlText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    forEachCharacter(validUtf8(text), [&](char32_t c, std::string_view bytes) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            return;
        case '<':
            escaped += "&lt;";
            return;
        case '>':
            escaped += "&gt;";
            return;
        case '"':
            escaped += "&quot;";
            return;
        case '\'':
            escaped += "&#39;";
            return;
        case '\t':
        case '\n':
            escaped += c;
            return;
        default:
            break;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (control || isNoncharacter(c))
            appendUtf8(escaped, replacementCharacter);
        else
            escaped += bytes;
    });
    return escaped;
}

std::string writeHtmlPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    const std::string_view ownTitle = paletteTitle(extras, options);
    const std::string title = htmlText(ownTitle.empty() ? "Palette" : ownTitle);
    const std::string count =
        std::to_string(colours.size()) + (colours.size() == 1 ? " colour" : " colours");
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<meta name=\"color-scheme\" content=\"light dark\">\n<title>" +
                       title + "</title>\n<style>\n" + std::string(sheetStyle) +
                       "</style>\n</head>\n<body>\n<header>\n<h1>" + title + "</h1>\n<p>" + count +
                       "</p>\n</header>\n<ol>\n";
    page.reserve(page.size() + colours.size() * 160 + 32);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const unsigned char alpha = extras.alphaOf(i);
        const std::string hex = cssColour(colours[i], alpha);
        page += alpha == 255 ? "<li><div class=\"swatch\" style=\"background: " + hex + "\"></div>"
                             : "<li><div class=\"swatch see-through\" style=\"--colour: " + hex +
                                   "\"></div>";
        page += "<div class=\"label\"><span class=\"index\">" + std::to_string(i) +
                "</span> <code>" + hex + "</code>";
        if (const std::string_view name = extras.nameOf(i); !name.empty())
            page += "<span class=\"name\">" + htmlText(name) + "</span>";
        page += "</div></li>\n";
    }
    page += "</ol>\n</body>\n</html>\n";
    return page;
}

} // namespace

extern const PaletteFormat htmlFormat;
constinit const PaletteFormat htmlFormat =
    makeWrittenFormat({.tag = FormatTag::HTML,
                       .tagText = "HTML",
                       .name = "html",
                       .title = "HTML",
                       .extension = ".html",
                       .keeps = {.colourNames = true, .paletteName = true, .alpha = true}},
                      writeHtmlPalette);

} // namespace tintmill
