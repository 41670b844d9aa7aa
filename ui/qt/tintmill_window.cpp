#include "ui/qt/tintmill_window.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace tintmill::ui {

namespace {

struct TwipRect {
    int left, top, width, height;
};

constexpr int clientWidthTwips = 2070;
constexpr int clientHeightTwips = 915;

struct ChoiceLayout {
    const char* objectName;
    const char* caption;
    TwipRect place;
};

constexpr std::array<ChoiceLayout, 4> choiceLayouts{{
    {"JASC", "JASC (Paintshop Pro)", {120, 120, 1935, 255}},
    {"MS", "Microsoft", {120, 360, 975, 255}},
    {"SC", "StarCraft", {120, 600, 1215, 255}},
    {"Option1", "JASC (Paintshop Pro)", {2040, 840, 1935, 255}},
}};

// Twips become pixels through the font, as dialog units do on Windows: the layout was drawn
// for a font with 6-pixel average characters and 13-pixel lines at 15 twips per pixel.
struct TwipScale {
    double x;
    double y;

    explicit TwipScale(const QFont& font) {
        const QFontMetricsF metrics(font);
        const double averageWidth =
            metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
        x = averageWidth / (6 * 15);
        y = metrics.height() / (13 * 15);
    }
    int toX(int twips) const { return static_cast<int>(std::lround(twips * x)); }
    int toY(int twips) const { return static_cast<int>(std::lround(twips * y)); }
};

} // namespace

TintmillWindow::TintmillWindow()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle("Palette Type");
    group = new QButtonGroup(this);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i] = new QRadioButton(choiceLayouts[i].caption, this);
        buttons[i]->setObjectName(choiceLayouts[i].objectName);
        group->addButton(buttons[i], static_cast<int>(i));
    }
    for (std::size_t i = 1; i < buttons.size(); ++i)
        setTabOrder(buttons[i - 1], buttons[i]);
    layOut();
}

void TintmillWindow::layOut() {
    const TwipScale scale(font());
    int right = 0;
    int bottom = 0;
    int previousBottom = 0;
    // The visible choices take their places, grown where the font needs more room so that
    // no caption is cut, and never overlapping.
    for (std::size_t i = 0; i < 3; ++i) {
        const TwipRect& place = choiceLayouts[i].place;
        const QSize hint = buttons[i]->sizeHint();
        const int width = std::max(scale.toX(place.width), hint.width());
        const int height = std::max(scale.toY(place.height), hint.height());
        const int top = std::max(scale.toY(place.top), previousBottom);
        buttons[i]->setGeometry(scale.toX(place.left), top, width, height);
        previousBottom = top + height;
        right = std::max(right, scale.toX(place.left) + width);
        bottom = std::max(bottom, top + height);
    }
    const int clientWidth = std::max(scale.toX(clientWidthTwips), right + scale.toX(15));
    const int clientHeight = std::max(scale.toY(clientHeightTwips), bottom + scale.toY(120));
    resizeClientArea(clientWidth, clientHeight);
}

void TintmillWindow::resizeClientArea(int width, int height) {
    resize(width, height);
    // Option1 keeps only its top-left corner inside the client area.
    const TwipScale scale(font());
    const TwipRect& hidden = choiceLayouts[3].place;
    buttons[3]->setGeometry(width - scale.toX(clientWidthTwips - hidden.left),
                            height - scale.toY(clientHeightTwips - hidden.top),
                            std::max(scale.toX(hidden.width), buttons[3]->sizeHint().width()),
                            std::max(scale.toY(hidden.height), buttons[3]->sizeHint().height()));
}

void TintmillWindow::setCaption(const QString& caption) {
    setWindowTitle(caption);
    // The caption tells which of the two questions is asked, so it must be readable. The
    // window manager draws it, usually in bold, beside the icon and often beside buttons
    // that some managers add whatever the window asks for; allow for all of them.
    QFont titleFont = font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int needed = metrics.horizontalAdvance(caption) + 8 * metrics.height();
    if (width() < needed) {
        // Grow about the middle, so that a centred window stays centred.
        move(x() - (needed - width()) / 2, y());
        resizeClientArea(needed, height());
    }
}

void TintmillWindow::closeEvent(QCloseEvent* event) {
    // The window has no close button, but a window manager may still offer one.
    event->ignore();
    if (onCloseRequested)
        onCloseRequested();
}

void TintmillWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        layOut();
    QWidget::changeEvent(event);
}

} // namespace tintmill::ui
