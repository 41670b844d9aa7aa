#include "ui/window_layout.h"

#include <algorithm>
#include <cmath>

namespace tintmill::ui {

namespace {

constexpr int clientWidthTwips = 2070;
constexpr int clientHeightTwips = 915;
constexpr double twipsPerPixel = 15;
constexpr double designCharWidth = 6;
constexpr double designLineHeight = 13;

int toX(FontUnits font, int twips) {
    return static_cast<int>(
        std::lround(twips * font.averageCharWidth / (designCharWidth * twipsPerPixel)));
}

int toY(FontUnits font, int twips) {
    return static_cast<int>(
        std::lround(twips * font.lineHeight / (designLineHeight * twipsPerPixel)));
}

} // namespace

WindowLayout layOutWindow(FontUnits font, const std::array<PixelSize, 4>& needed) {
    WindowLayout layout;
    int right = 0;
    int bottom = 0;
    int previousCaptionBottom = 0;
    // The visible choices keep their places, grown where the caption needs it and pushed
    // down where the caption above would reach into them. (As drawn, each choice's box
    // overlaps the next by a pixel; only captions must not.)
    for (std::size_t i = 0; i < hiddenChoiceIndex; ++i) {
        const TwipRect& place = choiceDefinitions[i].place;
        PixelRect& rect = layout.choices[i];
        rect.left = toX(font, place.left);
        rect.top = std::max(toY(font, place.top), previousCaptionBottom);
        rect.width = std::max(toX(font, place.width), needed[i].width);
        rect.height = std::max(toY(font, place.height), needed[i].height);
        previousCaptionBottom = rect.top + needed[i].height;
        right = std::max(right, rect.right());
        bottom = std::max(bottom, rect.bottom());
    }
    // The right margin beside the widest choice, and the bottom margin below the last one,
    // are those of the drawn layout.
    const TwipRect& widest = choiceDefinitions[0].place;
    const TwipRect& lowest = choiceDefinitions[hiddenChoiceIndex - 1].place;
    const int rightMargin = toX(font, clientWidthTwips - (widest.left + widest.width));
    const int bottomMargin = toY(font, clientHeightTwips - (lowest.top + lowest.height));
    layout.clientWidth = std::max(toX(font, clientWidthTwips), right + rightMargin);
    layout.clientHeight = std::max(toY(font, clientHeightTwips), bottom + bottomMargin);
    layout.choices[hiddenChoiceIndex] =
        hiddenChoicePlace(font, needed[hiddenChoiceIndex], layout.clientWidth, layout.clientHeight);
    return layout;
}

PixelRect hiddenChoicePlace(FontUnits font, PixelSize needed, int clientWidth, int clientHeight) {
    const TwipRect& place = choiceDefinitions[hiddenChoiceIndex].place;
    return {clientWidth - toX(font, clientWidthTwips - place.left),
            clientHeight - toY(font, clientHeightTwips - place.top),
            std::max(toX(font, place.width), needed.width),
            std::max(toY(font, place.height), needed.height)};
}

} // namespace tintmill::ui
