// Where the window's choices go. The layout is given in twips for a font of 6-pixel average
// characters and 13-pixel lines at 15 twips per pixel; it is scaled through the font in use,
// as Windows dialog units are, and a choice grows where its caption needs more room.
#pragma once

#include "ui/platform.h"

#include <array>
#include <cstddef>

namespace tintmill::ui {

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct TwipRect {
    int left, top, width, height;
};

struct ChoiceDefinition {
    Choice choice;
    const char* name;
    const char* caption;
    TwipRect place;
};

// In tab order.
inline constexpr std::array<ChoiceDefinition, 4> choiceDefinitions{{
    {Choice::JASC, "JASC", "JASC (Paintshop Pro)", {120, 120, 1935, 255}},
    {Choice::MS, "MS", "Microsoft", {120, 360, 975, 255}},
    {Choice::SC, "SC", "StarCraft", {120, 600, 1215, 255}},
    {Choice::Option1, "Option1", "JASC (Paintshop Pro)", {2040, 840, 1935, 255}},
}};

// Option1's place in choiceDefinitions and in every array of the four choices; the visible
// three come before it.
inline constexpr std::size_t hiddenChoiceIndex = static_cast<std::size_t>(Choice::Option1);
static_assert(hiddenChoiceIndex == choiceDefinitions.size() - 1);

struct FontUnits {
    double averageCharWidth; // pixels, over "A".."Z" and "a".."z"
    double lineHeight;       // pixels
};

struct PixelSize {
    int width = 0;
    int height = 0;
};

struct WindowLayout {
    std::array<PixelRect, 4> choices; // in the order of choiceDefinitions
    int clientWidth = 0;
    int clientHeight = 0;
};

// `needed` is, per choice, the smallest size that shows its whole caption.
WindowLayout layOutWindow(FontUnits font, const std::array<PixelSize, 4>& needed);

// Option1 for a client area of the given size: only its top-left corner inside.
PixelRect hiddenChoicePlace(FontUnits font, PixelSize needed, int clientWidth, int clientHeight);

} // namespace tintmill::ui
