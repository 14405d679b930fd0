#pragma once

#include <QApplication>

namespace norvak::ui {

// The program's QApplication. An exception that a handler let through (memory exhausted,
// a failure nobody expected) must not unwind through Qt's event loop, which would end
// the process: it stops at the event's delivery, is written to the standard error, and
// the loop goes on.
class GuardedApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace norvak::ui
