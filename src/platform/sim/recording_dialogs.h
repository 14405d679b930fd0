/*
 * Stands in for Dialogs by appending every box to shown in call order and every tray change to
 * trayStates, and displays nothing. Questions take their answers from the front of answers, so a
 * test queues them in the order the questions will be asked.
 */
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace norvak::platform {

// Dialogs that show nothing: each box is recorded, and questions take the next scripted
// answer (No when none is left). For tests.
class RecordingDialogs : public Dialogs {
  public:
    enum class Kind { message, warning, question, balloon };
    struct Shown {
        Kind kind;
        std::string caption;  // the balloon's title for a balloon
        std::string text;
    };

    void message(const std::string& caption, const std::string& text) override {
        shown.push_back({Kind::message, caption, text});
    }
    void warning(const std::string& caption, const std::string& text) override {
        shown.push_back({Kind::warning, caption, text});
    }
    bool question(const std::string& caption, const std::string& text) override {
        shown.push_back({Kind::question, caption, text});
        // The question is recorded first; when no scripted answer is left it counts as No.
        if (answers.empty()) return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void balloon(const std::string& title, const std::string& text,
                 std::chrono::milliseconds shownFor) override {
        shown.push_back({Kind::balloon, title, text});
        // Only the latest balloon's duration is kept; each new balloon overwrites it.
        lastBalloonDuration = shownFor;
    }
    void trayState(TrayState state, const std::string& tooltip) override {
        trayStates.push_back({state, tooltip});
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;
    std::chrono::milliseconds lastBalloonDuration{0};
    struct Tray {
        TrayState state;
        std::string tooltip;
    };
    std::vector<Tray> trayStates;
};

}  // namespace norvak::platform
