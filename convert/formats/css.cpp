// The palette for a web project: CSS custom properties in one :root rule, "--name: #rrggbb;"
// a colour (#rrggbbaa when not opaque), in the palette's order, under a comment with the
// palette's name; to be used as var(--name). Written only: nothing reads it back.
//
// A colour's name becomes a property name as people write them by hand: ASCII letters in
// lower case, and every run of what is no letter or digit (spaces, punctuation, a character
// an identifier cannot hold) one "-", none at either end: "Sky Blue!" is --sky-blue. Letters
// and digits beyond ASCII are kept (CSS Syntax's own list of the characters an identifier
// holds, so that every browser and tool takes them). A colour without a name, or whose name
// keeps nothing, is --colour-N, N its index from 0. Two colours whose names make the same
// property (Red and red, or a name "colour-3" beside the unnamed colour 3): the first keeps
// it, each later one takes the first free "-2", "-3"... after it, which is no other colour's
// own; so each property is one colour's, and a palette gives the same properties every time.
#include "formats/format.h"
#include "formats/web_text.h"
#include "input/text_lines.h"
#include "input/utf8.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tintmill {

namespace {

bool isNoncharacter(char32_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// The characters beyond ASCII that CSS Syntax lets an identifier hold, in its narrower list
// of today: letters and digits of every script, and the planes past the first (emoji).
bool isIdentifierBeyondAscii(char32_t c) {
    if (isNoncharacter(c))
        return false;
    return c == 0xB7 || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
           (c >= 0xF8 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
           c == 0x203F || c == 0x2040 || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// What only changes the character before it: a joiner, a variation selector. After a
// character turned into "-" it has nothing left to change.
bool onlyModifies(char32_t c) {
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

// A colour's name as a property's name, without its "--"; empty when nothing of it is kept.
std::string identifierOf(std::string_view name) {
    std::string identifier;
    bool hyphen = false; // a run of what is kept as one "-" waits before the next character
    bool afterHyphen = true;
    forEachCharacter(validUtf8(name), [&](char32_t c, std::string_view bytes) {
        const bool asciiKept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (asciiKept || (isIdentifierBeyondAscii(c) && !(afterHyphen && onlyModifies(c)))) {
            if (hyphen && !identifier.empty())
                identifier += '-';
            hyphen = false;
            afterHyphen = false;
            if (c >= 'A' && c <= 'Z')
                identifier += static_cast<char>(c - 'A' + 'a');
            else
                identifier += bytes;
            return;
        }
        hyphen = true;
        afterHyphen = true;
    });
    return identifier;
}

// Each colour's property name, without its "--", one for each and no two the same.
std::vector<std::string> propertyNames(std::size_t count, const PaletteExtras& extras) {
    std::vector<std::string> names(count);
    for (std::size_t i = 0; i < count; ++i) {
        names[i] = identifierOf(extras.nameOf(i));
        if (names[i].empty())
            names[i] = "colour-" + std::to_string(i);
    }
    // The colours' own names are reserved before any is given a number, so that a later
    // colour called "red-2" keeps its name beside two earlier reds.
    const std::unordered_set<std::string> own(names.begin(), names.end());
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, std::size_t> nextNumber;
    taken.reserve(count);
    for (std::string& name : names) {
        if (taken.insert(name).second)
            continue;
        std::size_t& number = nextNumber.try_emplace(name, 2).first->second;
        std::string numbered;
        do {
            numbered = name + '-' + std::to_string(number++);
        } while (own.contains(numbered) || taken.contains(numbered));
        taken.insert(numbered);
        name = std::move(numbered);
    }
    return names;
}

// `text` inside a comment: nothing in it may end the comment, nor be a control.
std::string commentText(std::string_view text) {
    std::string comment;
    forEachCharacter(validUtf8(text), [&](char32_t c, std::string_view bytes) {
        if (c == '/' && comment.ends_with('*'))
            comment += ' ';
        if ((c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F))
            appendUtf8(comment, replacementCharacter);
        else
            comment += bytes;
    });
    return comment;
}

std::string writeCssPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    const std::vector<std::string> names = propertyNames(colours.size(), extras);
    const std::string_view title = paletteTitle(extras, options);
    std::string text = title.empty() ? "" : "/* " + commentText(title) + " */\n";
    text += ":root {\n";
    for (std::size_t i = 0; i < colours.size(); ++i)
        text += "  --" + names[i] + ": " + cssColour(colours[i], extras.alphaOf(i)) + ";\n";
    text += "}\n";
    return text;
}

} // namespace

extern const PaletteFormat cssFormat;
constinit const PaletteFormat cssFormat =
    makeWrittenFormat({.tag = FormatTag::CSS,
                       .tagText = "CSS",
                       .name = "css",
                       .title = "CSS",
                       .extension = ".css",
                       .keeps = {.colourNames = true, .paletteName = true, .alpha = true}},
                      writeCssPalette);

} // namespace tintmill
