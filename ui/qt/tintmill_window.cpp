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
    m_group = new QButtonGroup(this);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = new QRadioButton(choiceDefinitions[i].caption, this);
        m_buttons[i]->setObjectName(choiceDefinitions[i].name);
        m_group->addButton(m_buttons[i], static_cast<int>(i));
    }
    for (std::size_t i = 1; i < m_buttons.size(); ++i)
        setTabOrder(m_buttons[i - 1], m_buttons[i]);
    // Option1 keeps its caption, but is no second JASC choice: it stands for no choice made.
    m_buttons[hiddenChoiceIndex]->setAccessibleName("No type chosen");
    connect(m_group, &QButtonGroup::idToggled, this,
            [this](int id, bool checked) { emit choiceToggled(Choice(id), checked); });
    layOut();
}

QRadioButton* TintmillWindow::choiceButton(Choice choice) const {
    return m_buttons[static_cast<std::size_t>(choice)];
}

void TintmillWindow::setChoiceChecked(Choice choice, bool checked) {
    if (checked) {
        choiceButton(choice)->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its checked button.
    m_group->setExclusive(false);
    choiceButton(choice)->setChecked(false);
    m_group->setExclusive(true);
}

void TintmillWindow::layOut() {
    std::array<PixelSize, 4> needed;
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        needed[i] = neededSize(m_buttons[i]);
    const WindowLayout layout = layOutWindow(fontUnits(font()), needed);
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        place(m_buttons[i], layout.choices[i]);
    resize(layout.clientWidth, layout.clientHeight);
}

void TintmillWindow::resizeClientArea(int width, int height) {
    resize(width, height);
    QRadioButton* hidden = m_buttons[hiddenChoiceIndex];
    place(hidden, hiddenChoicePlace(fontUnits(font()), neededSize(hidden), width, height));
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
    emit closeRequested();
}

void TintmillWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        layOut();
    QWidget::changeEvent(event);
}

} // namespace tintmill::ui
