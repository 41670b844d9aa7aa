// The platform interface on Qt 6 Widgets.
#pragma once

#include "ui/platform.h"

#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QRadioButton;
class QWidget;

namespace tintmill::ui {

class TintmillWindow;

class QtPlatform final : public Platform {
public:
    QtPlatform();
    ~QtPlatform() override;

    // Runs `load` (the window is still hidden), then the event loop until the window is
    // unloaded or a failure was reported. Returns the program's exit status.
    int run(const std::function<void()>& load);

    QWidget* window() const;
    QRadioButton* choiceButton(Choice choice) const;

    void showWindow() override;
    void hideWindow() override;
    void setCaption(const std::string& caption) override;
    void clearChoice(Choice choice) override;
    void selectChoice(Choice choice) override;
    void onChoiceSelected(Choice choice, std::function<void()> handler) override;
    std::optional<std::string> showFileDialog(FileDialogKind kind,
                                              const FileDialogSettings& settings,
                                              const DialogPreview& preview) override;
    Answer ask(const std::string& text, const std::string& title) override;
    void unload() override;
    void reportFailure(const std::string& message) override;

private:
    void end(int status);

    std::unique_ptr<TintmillWindow> m_window;
    std::array<std::function<void()>, 4> m_handlers;
    bool m_shownBefore = false;
    std::optional<QRect> m_lastPlace; // the client area when last hidden
    bool m_changingInCode = false;    // selectChoice or clearChoice at work
    bool m_eventLoopRunning = false;
    std::optional<int> m_exitStatus;
    QString m_lastFolder;
};

// "Description|pattern|..." as Qt name filters, each showing the description as given.
QStringList qtNameFilters(const std::string& filter);

} // namespace tintmill::ui
