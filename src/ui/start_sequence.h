#pragma once

#include <functional>

namespace norvak::ui {

struct UiContext;

// The program after the application object exists: the main window is created first and
// its creation runs the login modally; without a successful login the program ends here.
// Otherwise the hidden second login window re-applies the saved language, the main
// window is shown and the message loop runs. Returns the process exit code (0).
// A close asked for from outside (a termination signal, the session ending): while the
// main window lives, runProgram points it at the window's close sequence.
using CloseRequest = std::function<void()>;
int runProgram(UiContext& context, CloseRequest* closeRequest = nullptr);

}  // namespace norvak::ui
