#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "connection/event_pump.h"

namespace norvak::connection {

void QtEventPump::processPendingEvents() {
    QCoreApplication::processEvents();
}

void QtEventPump::WaitResponsive(std::chrono::milliseconds duration) {
    auto* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown() || duration.count() <= 0) return;
    // A nested loop sleeps until the next message instead of spinning.
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace norvak::connection
