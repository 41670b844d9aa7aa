// The window itself: four radio buttons placed from their twip positions.
#pragma once

#include "ui/platform.h"

#include <QWidget>

#include <array>

class QButtonGroup;
class QRadioButton;

namespace tintmill::ui {

class TintmillWindow final : public QWidget {
    Q_OBJECT

public:
    TintmillWindow();

    QRadioButton* choiceButton(Choice choice) const;
    // Checks or clears `choice` without asking the user; a check clears the other three.
    // Emits choiceToggled as any change does.
    void setChoiceChecked(Choice choice, bool checked);

    // Places the buttons and sizes the client area for the current font.
    void layOut();

    // Sets the caption, widening the window where the title bar could not show it whole.
    void setCaption(const QString& caption);

signals:
    // Whenever a choice becomes checked or cleared, by the user or in code.
    void choiceToggled(tintmill::ui::Choice choice, bool checked);
    // The window manager asks the window to close, though it offers no close button.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void resizeClientArea(int width, int height);

    std::array<QRadioButton*, 4> m_buttons{}; // in the order JASC, MS, SC, Option1
    QButtonGroup* m_group = nullptr;
};

} // namespace tintmill::ui
