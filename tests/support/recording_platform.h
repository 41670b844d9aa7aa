// A platform backend for tests: records every operation the flow performs, and answers
// dialogs and questions from a script, as a user would.
#pragma once

#include "ui/platform.h"
#include "ui/window_layout.h"

#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tintmill::test {

// Each override appends one line to log, so a test can compare the whole sequence of operations.
// Answers are taken from the front of dialogAnswers and questionAnswers in order, and running out
// of either throws std::logic_error, so a test must script every dialog and question the flow
// reaches.
class RecordingPlatform : public ui::Platform {
public:
    std::vector<std::string> log;
    std::deque<std::optional<std::string>> dialogAnswers; // a path, or nullopt for Cancel
    std::deque<ui::Answer> questionAnswers;
    // Stays unset until unload sets 0 or reportFailure sets 1; click refuses to run after either.
    std::optional<int> exitStatus;           // set once the program has ended
    std::vector<ui::DialogPreview> previews; // what each file dialog's panel was to show

    // The user selects a choice in the window.
    void click(ui::Choice choice) {
        if (exitStatus)
            throw std::logic_error("click after the program ended");
        if (!m_windowShown)
            throw std::logic_error("click while the window is hidden");
        log.push_back("click " + name(choice));
        // A choice with no handler is only logged; onChoiceSelected replaces any earlier handler
        // for the same choice.
        if (const auto handler = m_handlers.find(choice); handler != m_handlers.end())
            handler->second();
    }

    void showWindow() override {
        m_windowShown = true;
        log.push_back("show");
    }
    void hideWindow() override {
        m_windowShown = false;
        log.push_back("hide");
    }
    void setCaption(const std::string& caption) override { log.push_back("caption " + caption); }
    void clearChoice(ui::Choice choice) override { log.push_back("clear " + name(choice)); }
    void selectChoice(ui::Choice choice) override { log.push_back("select " + name(choice)); }
    void onChoiceSelected(ui::Choice choice, std::function<void()> handler) override {
        m_handlers[choice] = std::move(handler);
    }

    std::optional<std::string> showFileDialog(ui::FileDialogKind kind,
                                              const ui::FileDialogSettings& s,
                                              const ui::DialogPreview& preview) override {
        // Dialogs and questions are allowed only while the window is hidden. The check comes
        // before an answer is taken, so a refused dialog consumes none.
        if (m_windowShown)
            throw std::logic_error("dialog while the window is shown");
        if (dialogAnswers.empty())
            throw std::logic_error("no scripted dialog answer left");
        auto answer = dialogAnswers.front();
        dialogAnswers.pop_front();
        // One preview per answered dialog, in the same order as the dialog lines in log.
        previews.push_back(preview);
        log.push_back(std::string(kind == ui::FileDialogKind::open ? "open" : "save") +
                      " dialog \"" + s.title + "\" filter \"" + s.filter + "\" index " +
                      std::to_string(s.filterIndex) + " flags " + std::to_string(s.flags) +
                      (s.cancelError ? " cancelError" : "") + " name \"" + s.fileName + "\" -> " +
                      (answer ? *answer : "cancel"));
        return answer;
    }

    ui::Answer ask(const std::string& text, const std::string& title) override {
        if (m_windowShown)
            throw std::logic_error("question while the window is shown");
        if (questionAnswers.empty())
            throw std::logic_error("no scripted answer left");
        const ui::Answer answer = questionAnswers.front();
        questionAnswers.pop_front();
        log.push_back("ask \"" + text + "\" title \"" + title + "\" -> " +
                      (answer == ui::Answer::yes ? "Yes" : "No"));
        return answer;
    }

    void unload() override {
        log.push_back("unload");
        exitStatus = 0;
    }

    void reportFailure(const std::string& message) override {
        log.push_back("failure " + message);
        exitStatus = 1;
    }

    // Looks the name up by the enum's value, so choiceDefinitions must list the choices in the
    // enum's order.
    static std::string name(ui::Choice choice) {
        return ui::choiceDefinitions[static_cast<std::size_t>(choice)].name;
    }

private:
    bool m_windowShown = false;
    std::map<ui::Choice, std::function<void()>> m_handlers;
};

} // namespace tintmill::test
