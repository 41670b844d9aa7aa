// The window's layout: exactly the drawn places at the design font, and room for every
// caption, without overlaps, at any other.
#include "ui/window_layout.h"

#include <gtest/gtest.h>

namespace tintmill::ui {
namespace {

TEST(WindowLayout, DesignFontGivesTheDrawnPlaces) {
    // Every needed caption size is left at its default, so the layout comes from the font alone.
    const WindowLayout layout = layOutWindow({6, 13}, {});
    EXPECT_EQ(layout.clientWidth, 138);
    EXPECT_EQ(layout.clientHeight, 61);
    EXPECT_EQ(layout.choices[0], (PixelRect{8, 8, 129, 17}));
    EXPECT_EQ(layout.choices[1], (PixelRect{8, 24, 65, 17}));
    EXPECT_EQ(layout.choices[2], (PixelRect{8, 40, 81, 17}));
    // The hidden choice starts at 136 of a client width of 138 and at 56 of a height of 61, so
    // only a 2 by 5 corner of it lies inside the window.
    EXPECT_EQ(layout.choices[hiddenChoiceIndex], (PixelRect{136, 56, 129, 17}));
}

TEST(WindowLayout, CaptionsGetTheRoomTheyNeed) {
    struct Case {
        const char* name;
        FontUnits font;
        std::array<PixelSize, 4> needed;
    };
    const Case cases[] = {
        {"wider font", {7.2, 17}, {{{160, 20}, {95, 20}, {90, 20}, {160, 20}}}},
        {"200%", {14.4, 34}, {{{320, 40}, {190, 40}, {180, 40}, {320, 40}}}},
        {"tall captions", {6, 13}, {{{100, 30}, {60, 30}, {60, 30}, {100, 30}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowLayout layout = layOutWindow(c.font, c.needed);
        // Only the visible choices, those before hiddenChoiceIndex, must hold their captions
        // inside the client area.
        for (std::size_t i = 0; i < hiddenChoiceIndex; ++i) {
            const PixelRect& rect = layout.choices[i];
            EXPECT_GE(rect.width, c.needed[i].width);
            EXPECT_GE(rect.height, c.needed[i].height);
            EXPECT_LE(rect.right(), layout.clientWidth);
            EXPECT_LE(rect.bottom(), layout.clientHeight);
            if (i > 0) {
                // The caption above ends before this one begins.
                EXPECT_GE(rect.top, layout.choices[i - 1].top + c.needed[i - 1].height);
            }
        }
        const PixelRect& hidden = layout.choices[hiddenChoiceIndex];
        const int visibleWidth = layout.clientWidth - hidden.left;
        const int visibleHeight = layout.clientHeight - hidden.top;
        EXPECT_GT(visibleWidth, 0);
        // The hidden choice must reach into the client area yet show less than a twentieth of
        // itself: at the design font that is 2 × 5 × 20 = 200 against 129 × 17 = 2193.
        EXPECT_LT(visibleWidth * visibleHeight * 20, hidden.width * hidden.height);
    }
}

} // namespace
} // namespace tintmill::ui
