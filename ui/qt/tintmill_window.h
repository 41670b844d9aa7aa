// The window itself: four radio buttons placed from their twip positions.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QButtonGroup;
class QRadioButton;

namespace tintmill::ui {

class TintmillWindow final : public QWidget {
public:
    TintmillWindow();

    // In the order JASC, MS, SC, Option1.
    std::array<QRadioButton*, 4> buttons{};
    QButtonGroup* group = nullptr;
    std::function<void()> onCloseRequested;

    // Places the buttons and sizes the client area for the current font.
    void layOut();

    // Sets the caption, widening the window where the title bar could not show it whole.
    void setCaption(const QString& caption);

private:
    void resizeClientArea(int width, int height);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace tintmill::ui
