// Procreate's swatches: a zip archive holding Swatches.json, an object (or a list of one) with
// the palette's `name` and its `swatches`, 30 slots at most, each null (an empty cell) or a
// colour's `hue`, `saturation`, `brightness` and `alpha`, all 0 to 1, and its `colorSpace`
// (0 sRGB, 1 Display P3). Swatches have no names of their own.
// Read: the colours of the slots that hold one, in order; hue, saturation and brightness are
// read, never `components`, which some files hold as HSB and others as RGB.
// Written: Swatches.json alone, deflated, a list of one palette of sRGB colours.
#include "formats/format.h"
#include "formats/zip_archive.h"
#include "input/colour_spaces.h"
#include "input/palette_input.h"
#include "tintmill/file_error.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace tintmill {

namespace {

using Json = nlohmann::json;

constexpr std::string_view member = "Swatches.json";
// What Procreate shows of a palette.
constexpr std::size_t mostSlots = 30;
// Thirty swatches take a few kilobytes; anything much larger is no palette's.
constexpr std::uint64_t mostJsonBytes = 1 << 20;
// A palette is a list, an object and its swatches: a few levels.
constexpr int mostJsonDepth = 16;

bool looksSwatches(const FileStart& start) {
    const auto members = zipMembersAtStart(start.bytes);
    return std::ranges::any_of(members,
                               [](const ZipStartMember& found) { return found.name == member; });
}

bool fitsSwatches(const FileStart& start) {
    return looksZip(start.bytes);
}

struct TooDeep {};

Json parsedJson(PaletteInput& input, const std::string& text) {
    try {
        return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
            if (depth > mostJsonDepth)
                throw TooDeep{};
            return true;
        });
    } catch (const TooDeep&) {
        throw ConversionError(input.name() + ": its " + std::string(member) +
                              " nests deeper than " + std::to_string(mostJsonDepth) +
                              " levels, deeper than any palette's");
    } catch (const Json::exception& error) {
        throw ConversionError(input.name() + ": its " + std::string(member) +
                              " is no well-formed JSON (" + error.what() + ")");
    }
}

// A number of a swatch, 0 to 1; `fallback` where the swatch has none.
double unitNumber(PaletteInput& input, const Json& swatch, const char* key, std::size_t slot,
                  std::optional<double> fallback = std::nullopt) {
    const auto found = swatch.find(key);
    if (found == swatch.end() || found->is_null()) {
        if (fallback)
            return *fallback;
    } else if (found->is_number()) {
        const double value = found->get<double>();
        if (std::isfinite(value))
            return value;
    }
    throw ConversionError(input.name() + ": swatch " + std::to_string(slot) + " has no number " +
                          key);
}

PaletteColours readSwatchesPalette(PaletteInput& input) {
    const Json document = parsedJson(input, paletteMember(input, member, mostJsonBytes));
    const Json* palette = &document;
    if (document.is_array() && document.size() == 1)
        palette = &document[0];
    if (!palette->is_object() || !palette->contains("swatches") ||
        !(*palette)["swatches"].is_array())
        throw ConversionError(input.name() + ": its " + std::string(member) +
                              " is no Procreate palette: it has no list of swatches");
    if (const auto name = palette->find("name"); name != palette->end() && name->is_string())
        input.extras().name = name->get<std::string>();

    PaletteColours colours;
    DisplayP3ToSrgb displayP3;
    std::size_t slot = 0;
    for (const Json& swatch : (*palette)["swatches"]) {
        ++slot;
        if (swatch.is_null())
            continue;
        if (!swatch.is_object())
            throw ConversionError(input.name() + ": swatch " + std::to_string(slot) +
                                  " is neither a colour nor empty");
        if (colours.size() == maxPaletteColours)
            throw ConversionError(input.name() + ": " + tooManyColours());
        const double hue = unitNumber(input, swatch, "hue", slot);
        const double saturation = unitNumber(input, swatch, "saturation", slot);
        const double brightness = unitNumber(input, swatch, "brightness", slot);
        const double alpha = unitNumber(input, swatch, "alpha", slot, 1.0);
        const double space = unitNumber(input, swatch, "colorSpace", slot, 0.0);
        input.setAlpha(colours.size(), unitToByte(alpha));
        colours.push_back(space == 1 ? displayP3.fromHsb(hue, saturation, brightness)
                                     : fromHsb(hue, saturation, brightness));
    }
    if (colours.empty())
        throw ConversionError(input.name() + ": the palette holds no colours");
    if (displayP3.clipped() > 0)
        input.note(displayP3.note(input.name()));
    return colours;
}

// Six decimals: every byte comes back exactly, and the file stays readable.
double rounded(double value) {
    return std::round(value * 1e6) / 1e6;
}

Json swatchOf(PaletteEntry colour, unsigned char alpha) {
    const int most = std::max({colour.red, colour.green, colour.blue});
    const int least = std::min({colour.red, colour.green, colour.blue});
    const int range = most - least;
    double hue = 0;
    if (range > 0) {
        if (most == colour.red)
            hue = (colour.green - colour.blue) / static_cast<double>(range);
        else if (most == colour.green)
            hue = 2 + (colour.blue - colour.red) / static_cast<double>(range);
        else
            hue = 4 + (colour.red - colour.green) / static_cast<double>(range);
        hue /= 6;
        if (hue < 0)
            hue += 1;
    }
    Json swatch = Json::object();
    swatch["hue"] = rounded(hue);
    swatch["saturation"] = most == 0 ? 0.0 : rounded(range / static_cast<double>(most));
    swatch["brightness"] = rounded(most / 255.0);
    swatch["alpha"] = rounded(alpha / 255.0);
    swatch["colorSpace"] = 0;
    return swatch;
}

std::string writeSwatchesPalette(const PaletteColours& colours, const WriteOptions& options) {
    const PaletteExtras none;
    const PaletteExtras& extras = options.extras ? *options.extras : none;
    Json swatches = Json::array();
    for (std::size_t i = 0; i < colours.size(); ++i)
        swatches.push_back(swatchOf(colours[i], extras.alphaOf(i)));
    Json palette = Json::object();
    palette["name"] = extras.name.empty() ? std::string(options.name) : extras.name;
    palette["swatches"] = std::move(swatches);
    // Names that are no UTF-8 are written with U+FFFD, not refused.
    const std::string json =
        Json::array({std::move(palette)}).dump(-1, ' ', false, Json::error_handler_t::replace);
    ZipWriter archive;
    archive.add(member, json, ZipWriter::Method::deflated);
    return archive.finish();
}

} // namespace

extern const PaletteFormat swatchesFormat;
constinit const PaletteFormat swatchesFormat =
    makePaletteFormat({.tag = FormatTag::SWATCHES,
                       .tagText = "SWATCHES",
                       .name = "swatches",
                       .title = "Procreate",
                       .extension = ".swatches",
                       .keeps = {.paletteName = true, .alpha = true},
                       .binary = true},
                      {looksSwatches, "a zip archive holding Swatches.json", fitsSwatches,
                       readSwatchesPalette, writeSwatchesPalette, false, mostSlots});

} // namespace tintmill
