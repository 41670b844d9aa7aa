// The preview panel's swatches: a palette's colours drawn as a grid of square cells.
#pragma once

#include "ui/palette_preview.h"

#include <windows.h>

#include <vector>

namespace tintmill::ui {

// Draws `colours` into the owner-drawn control that `item` describes, on the dialog's face.
void drawSwatches(const DRAWITEMSTRUCT& item, const std::vector<PaletteEntry>& colours);

} // namespace tintmill::ui
