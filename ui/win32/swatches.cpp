/*
 * Paints a palette as a grid of square coloured cells over the control's face colour, one cell per
 * colour in row order.
 */
#include "ui/win32/swatches.h"

#include <algorithm>

namespace tintmill::ui {

void drawSwatches(const DRAWITEMSTRUCT& item, const std::vector<PaletteEntry>& colours) {
    const RECT& area = item.rcItem;
    ::FillRect(item.hDC, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    const SwatchGrid grid = swatchGrid(colours.size());
    // With no colours, only the background is painted.
    if (colours.empty())
        return;
    // Square cells in a square area; fewer colours get bigger cells.
    const int side = std::min(area.right - area.left, area.bottom - area.top) - 1;
    const int cell = side / std::max(grid.columns, grid.rows);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& e = colours[i];
        const int column = static_cast<int>(i) % grid.columns;
        const int row = static_cast<int>(i) / grid.columns;
        // Each cell leaves a one-pixel gap at its top and left so neighbours stay apart: with
        // cells of 20, column 1 spans 21 to 40.
        const RECT r{area.left + column * cell + 1, area.top + row * cell + 1,
                     area.left + (column + 1) * cell, area.top + (row + 1) * cell};
        ::SetDCBrushColor(item.hDC, RGB(e.red, e.green, e.blue));
        ::FillRect(item.hDC, &r, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
    }
}

} // namespace tintmill::ui
