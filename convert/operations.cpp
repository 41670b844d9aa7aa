/*
 * Edits palettes in place: removes repeated colours, sorts by CIE lightness, hue or name, appends
 * one palette to another and splits one into pieces. Deduplication and sorting work out a list of
 * indices and hand it to keepInOrder, which rebuilds colours, names and alpha together so they
 * stay parallel. Their results, and each split piece, pass through tidy, which drops names or
 * alpha that hold nothing. The colour sorts convert sRGB to CIE Lab under D65.
 */
#include "tintmill/operations.h"

#include "tintmill/text_paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <unordered_set>

namespace tintmill {

namespace {

// Names and alpha back to none at all where no colour has a name, or none is translucent,
// as a palette read holds them.
void tidy(PaletteExtras& extras, std::size_t count) {
    if (!extras.hasNames())
        extras.names.clear();
    if (extras.translucentCount(count) == 0)
        extras.alpha.clear();
}

// The palette in the order of `order`, a permutation or a selection of its indices.
void keepInOrder(Palette& palette, const std::vector<std::size_t>& order) {
    // Copying the extras keeps the palette's name and columns; the per-colour lists are emptied
    // and rebuilt below in the new order.
    Palette kept{.colours = {}, .extras = palette.extras};
    kept.colours.reserve(order.size());
    kept.extras.names.clear();
    kept.extras.alpha.clear();
    for (const std::size_t i : order) {
        kept.colours.push_back(palette.colours[i]);
        // An empty list means the palette has none; otherwise it is indexed like colours, one
        // entry per colour. Names are moved out, since the old palette is replaced at the end.
        if (!palette.extras.names.empty())
            kept.extras.names.push_back(std::move(palette.extras.names[i]));
        if (!palette.extras.alpha.empty())
            kept.extras.alpha.push_back(palette.extras.alpha[i]);
    }
    tidy(kept.extras, kept.colours.size());
    palette = std::move(kept);
}

double linear(unsigned char value) {
    // Undoes the sRGB transfer curve: 128 gives v ≈ 0.502, and ((0.502 + 0.055) / 1.055)^2.4 ≈
    // 0.216.
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// CIE Lab's f(t).
double labF(double t) {
    // kappa * epsilon is exactly 8, so both branches give 24/116 at the boundary and f is
    // continuous.
    constexpr double epsilon = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > epsilon ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

struct Lab {
    double l, a, b;
};

// sRGB to CIE Lab under D65, the white of sRGB.
Lab labOf(PaletteEntry colour) {
    const double r = linear(colour.red), g = linear(colour.green), b = linear(colour.blue);
    // With r = g = b = 1 these give x = 0.95047, y = 1, z = 1.08883, which the next step divides
    // out, so white comes to L* 100, a* 0, b* 0.
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / 0.95047), fy = labF(y), fz = labF(z / 1.08883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Compares names as people read them: a run of digits by its value ("Index 2" before
// "Index 10"), ASCII letters in either case alike, other bytes as they are (UTF-8 keeps the
// order of the characters).
int compareNames(std::string_view a, std::string_view b) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs are compared as text after dropping leading zeros, a shorter run being
        // smaller, so any length works without overflow: "2" against "10" is -1 by length, and
        // "007" equals "7", after which the comparison goes on.
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t aStart = i, bStart = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            std::string_view aRun = a.substr(aStart, i - aStart);
            std::string_view bRun = b.substr(bStart, j - bStart);
            aRun.remove_prefix(std::min(aRun.find_first_not_of('0'), aRun.size()));
            bRun.remove_prefix(std::min(bRun.find_first_not_of('0'), bRun.size()));
            if (aRun.size() != bRun.size())
                return aRun.size() < bRun.size() ? -1 : 1;
            if (const int order = aRun.compare(bRun); order != 0)
                return order;
            continue;
        }
        // Compared as unsigned, so bytes from 0x80 up sort after all ASCII.
        const auto ca = static_cast<unsigned char>(asciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(asciiLower(b[j]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // Equal up to where one ends: the shorter sorts first, so "Red" comes before "Red 2".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

// One table serves both parsing a key's name and listing the names offered, so the two always
// agree.
constexpr std::array sortKeys{std::pair{std::string_view("lightness"), SortKey::lightness},
                              std::pair{std::string_view("hue"), SortKey::hue},
                              std::pair{std::string_view("name"), SortKey::name}};

} // namespace

double cieLightness(PaletteEntry colour) {
    return labOf(colour).l;
}

std::size_t dedupePalette(Palette& palette) {
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < palette.colours.size(); ++i) {
        const PaletteEntry c = palette.colours[i];
        // Red, green, blue and alpha packed into one key, so the same RGB with a different alpha
        // is kept; the first colour of each key keeps its place.
        const std::uint32_t key = std::uint32_t{c.red} << 24 | std::uint32_t{c.green} << 16 |
                                  std::uint32_t{c.blue} << 8 | palette.extras.alphaOf(i);
        if (seen.insert(key).second)
            kept.push_back(i);
    }
    const std::size_t dropped = palette.colours.size() - kept.size();
    if (dropped > 0)
        keepInOrder(palette, kept);
    return dropped;
}

std::optional<SortKey> sortKeyFromName(std::string_view name) {
    for (const auto& [keyName, key] : sortKeys) {
        // Matched ignoring ASCII case, so "Hue" selects SortKey::hue.
        if (equalIgnoringAsciiCase(name, keyName))
            return key;
    }
    return std::nullopt;
}

std::vector<std::string_view> sortKeyNames() {
    std::vector<std::string_view> names;
    for (const auto& entry : sortKeys)
        names.push_back(entry.first);
    return names;
}

void sortPalette(Palette& palette, SortKey key) {
    const std::size_t count = palette.colours.size();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (key == SortKey::name) {
        const PaletteExtras& extras = palette.extras;
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
            const std::string_view nameA = extras.nameOf(a), nameB = extras.nameOf(b);
            // Unnamed colours go after all named ones; two unnamed compare equal, so the stable
            // sort keeps their old order.
            if (nameA.empty() || nameB.empty())
                return !nameA.empty() && nameB.empty();
            return compareNames(nameA, nameB) < 0;
        });
    } else {
        // Each colour's place, worked out once: (group, hue, L*), greys in the group before.
        struct Place {
            int group;
            double hue;
            double lightness;
            auto operator<=>(const Place&) const = default;
        };
        // Worked out once per colour rather than in the comparator, which runs many times per
        // colour.
        std::vector<Place> places(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Lab lab = labOf(palette.colours[i]);
            // Sorting by lightness puts every colour in group 0 with hue 0, leaving L* alone to
            // decide; for hue, colours with chroma below greyChroma join that group.
            if (key == SortKey::lightness || std::hypot(lab.a, lab.b) < greyChroma) {
                places[i] = {0, 0.0, lab.l};
            } else {
                // atan2 gives -180 to 180 degrees; negatives are moved into 0-360, so a* 0, b* -10
                // gives -90 and then 270.
                double hue = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
                if (hue < 0)
                    hue += 360.0;
                places[i] = {1, hue, lab.l};
            }
        }
        std::ranges::stable_sort(
            order, [&](std::size_t a, std::size_t b) { return places[a] < places[b]; });
    }
    keepInOrder(palette, order);
}

void appendPalette(Palette& palette, const Palette& more) {
    const std::size_t count = palette.colours.size();
    PaletteExtras& extras = palette.extras;
    // The receiving palette's own name and column count win; the other's fill them only when empty
    // or zero.
    if (extras.name.empty())
        extras.name = more.extras.name;
    if (extras.columns == 0)
        extras.columns = more.extras.columns;
    // If either side has names or alpha, the result carries that list for every colour: existing
    // colours are padded with empty names or opaque 255 first.
    const bool named = !extras.names.empty() || !more.extras.names.empty();
    const bool translucent = !extras.alpha.empty() || !more.extras.alpha.empty();
    if (named)
        extras.names.resize(count);
    if (translucent)
        extras.alpha.resize(count, 255);
    palette.colours.insert(palette.colours.end(), more.colours.begin(), more.colours.end());
    for (std::size_t i = 0; i < more.colours.size(); ++i) {
        if (named)
            extras.names.emplace_back(more.extras.nameOf(i));
        if (translucent)
            extras.alpha.push_back(more.extras.alphaOf(i));
    }
}

std::vector<Palette> splitPalette(const Palette& palette, std::size_t size) {
    std::vector<Palette> pieces;
    const std::size_t count = palette.colours.size();
    // Consecutive pieces of `size` colours, the last possibly shorter: 10 colours at size 4 give
    // pieces of 4, 4 and 2.
    for (std::size_t first = 0; first < count; first += size) {
        const std::size_t end = std::min(count, first + size);
        Palette piece{.colours = {palette.colours.begin() + static_cast<std::ptrdiff_t>(first),
                                  palette.colours.begin() + static_cast<std::ptrdiff_t>(end)},
                      .extras = {.name = palette.extras.name,
                                 .columns = palette.extras.columns,
                                 .names = {},
                                 .alpha = {}}};
        for (std::size_t i = first; i < end; ++i) {
            if (!palette.extras.names.empty())
                piece.extras.names.emplace_back(palette.extras.nameOf(i));
            if (!palette.extras.alpha.empty())
                piece.extras.alpha.push_back(palette.extras.alphaOf(i));
        }
        tidy(piece.extras, piece.colours.size());
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace tintmill
