#include "ui/qt/tintmill_window.h"

#include "ui/window_layout.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QRadioButton>

namespace tintmill::ui {

namespace {

FontUnits fontUnits(const QFont& font) {
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52,
            metrics.height()};
}

PixelSize neededSize(const QRadioButton* button) {
    return {button->sizeHint().width(), button->sizeHint().height()};
}

void place(QWidget* widget, const PixelRect& rect) {
    widget->setGeometry(rect.left, rect.top, rect.width, rect.height);
}

} // namespace

TintmillWindow::TintmillWindow()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle("Palette Type");
    group = new QButtonGroup(this);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        buttons[i] = new QRadioButton(choiceDefinitions[i].caption, this);
        buttons[i]->setObjectName(choiceDefinitions[i].name);
        group->addButton(buttons[i], static_cast<int>(i));
    }
    for (std::size_t i = 1; i < buttons.size(); ++i)
        setTabOrder(buttons[i - 1], buttons[i]);
    // Option1 keeps its caption, but is no second JASC choice: it stands for no choice made.
    buttons[3]->setAccessibleName("No type chosen");
    layOut();
}

void TintmillWindow::layOut() {
    std::array<PixelSize, 4> needed;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        needed[i] = neededSize(buttons[i]);
    const WindowLayout layout = layOutWindow(fontUnits(font()), needed);
    for (std::size_t i = 0; i < buttons.size(); ++i)
        place(buttons[i], layout.choices[i]);
    resize(layout.clientWidth, layout.clientHeight);
}

void TintmillWindow::resizeClientArea(int width, int height) {
    resize(width, height);
    place(buttons[3], hiddenChoicePlace(fontUnits(font()), neededSize(buttons[3]), width, height));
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
    // The platform places the window when it is shown again, grown about its middle.
    if (width() < needed)
        resizeClientArea(needed, height());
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
