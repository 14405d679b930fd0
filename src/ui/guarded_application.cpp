/*
 * An exception that escapes event delivery is caught and written to the standard error, and the
 * event is reported as not handled.
 */
#include "ui/guarded_application.h"

#include <cstdio>
#include <exception>

namespace norvak::ui {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "norvak: an event handler failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "norvak: an event handler failed\n");
    }
    // False tells Qt the event went unhandled.
    return false;
}

}  // namespace norvak::ui
