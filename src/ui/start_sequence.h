#pragma once

namespace norvak::ui {

struct UiContext;

// The program after the application object exists: the main window is created first and
// its creation runs the login modally; without a successful login the program ends here.
// Otherwise the hidden second login window re-applies the saved language, the main
// window is shown and the message loop runs. Returns the process exit code (0).
int runProgram(UiContext& context);

}  // namespace norvak::ui
