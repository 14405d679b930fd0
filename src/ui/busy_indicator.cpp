/*
 * Shows a strip over a window's status area while a followed ExchangeRunner waits, and while the
 * window runs a long step of its own. follow connects the runner's waitStarted and waitEnded
 * signals. Each start pushes a clock, so nested waits form a stack with the innermost last. A
 * single-shot timer shows the strip kShowAfterMs later, and only if the window is in use. A
 * one-second ticker refreshes the seconds label. showStep takes over the strip until hideStep,
 * which goes back to the runner's wait if one is still running.
 */
#include "ui/busy_indicator.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/window_texts.h"

namespace norvak::ui {

namespace texts = window_texts;

// BackendExchange::other, and any value not listed, falls through to kWaitOther.
const settings::Wording& waitWording(BackendExchange exchange) {
    switch (exchange) {
        case BackendExchange::nodeCheck:
            return texts::kWaitNodeCheck;
        case BackendExchange::userCheck:
            return texts::kWaitUserCheck;
        case BackendExchange::lineList:
            return texts::kWaitLineList;
        case BackendExchange::lineListRefresh:
            return texts::kWaitLineListRefresh;
        case BackendExchange::ipCheck:
            return texts::kWaitIpCheck;
        case BackendExchange::statusReport:
            return texts::kWaitStatusReport;
        case BackendExchange::stopReport:
            return texts::kWaitStopReport;
        case BackendExchange::registration:
            return texts::kWaitRegistration;
        case BackendExchange::recharge:
            return texts::kWaitRecharge;
        case BackendExchange::passwordChange:
            return texts::kWaitPasswordChange;
        case BackendExchange::other:
            break;
    }
    return texts::kWaitOther;
}

// The QFrame parent is `area`, so eventFilter's parentWidget() check matches `area` and keeps the
// strip the size of area's rect on every resize.
BusyIndicator::BusyIndicator(QWidget* area, std::function<int()> language)
    : QFrame(area), language_(std::move(language)) {
    build();
    setGeometry(area->rect());
    area->installEventFilter(this);
}

// Keeping its size while hidden means the row holds its height, so the layout does not jump when
// the strip shows or hides.
BusyIndicator::BusyIndicator(std::function<int()> language, QWidget* parent)
    : QFrame(parent), language_(std::move(language)) {
    build();
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

void BusyIndicator::build() {
    setObjectName("busyIndicator");
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);  // hides the status texts below
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 2, 0);
    row->setSpacing(8);
    text = new QLabel(this);
    text->setObjectName("busyText");
    text->setTextFormat(Qt::PlainText);
    seconds = new QLabel(this);
    seconds->setObjectName("busySeconds");
    seconds->setTextFormat(Qt::PlainText);
    cancel = new QPushButton(this);
    cancel->setObjectName("busyCancel");
    cancel->setAutoDefault(false);
    cancel->setFocusPolicy(Qt::NoFocus);  // Enter and typing stay with the window's fields
    cancel->setVisible(false);
    row->addWidget(text, 1);
    row->addWidget(seconds);
    row->addWidget(cancel);
    setVisible(false);

    // The delay fires once per start; the ticker repeats every second to refresh the seconds
    // label.
    showDelay_.setSingleShot(true);
    showDelay_.setInterval(kShowAfterMs);
    connect(&showDelay_, &QTimer::timeout, this, &BusyIndicator::showCurrentWait);
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &BusyIndicator::tick);
    // runner_ is a QPointer, so once the runner is destroyed a click does nothing.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (runner_) runner_->cancel();
    });
}

QString BusyIndicator::wording(const settings::Wording& text) const {
    // Without a language callback, language 0 is used.
    return QString::fromStdString(settings::PickWording(language_ ? language_() : 0, text));
}

void BusyIndicator::follow(ExchangeRunner& runner, bool offerCancel) {
    runner_ = &runner;
    offerCancel_ = offerCancel;
    connect(&runner, &ExchangeRunner::waitStarted, this, &BusyIndicator::waitStarted);
    connect(&runner, &ExchangeRunner::waitEnded, this, &BusyIndicator::waitEnded);
}

// A wait stays hidden when this window is not shown, or when another window's modal dialog is
// active.
bool BusyIndicator::windowInUse() const {
    const QWidget* own = window();
    if (!own->isVisible()) return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == own;
}

// The clock is pushed even while a step is shown, so waitEnded's pops stay balanced. When the
// strip is already visible, the inner wait's text shows at once, with no delay.
void BusyIndicator::waitStarted() {
    clocks_.emplace_back().start();
    ticker_.start();
    if (stepShown_) return;
    if (isVisible()) {
        showCurrentWait();  // an exchange inside the shown one
        return;
    }
    if (windowInUse()) showDelay_.start();
}

// Example: outer and inner waits start, giving two clocks; the inner ends, leaving one clock while
// the runner still waits, so the outer wait's text shows again. Only when no wait remains are the
// timers stopped and the strip hidden.
void BusyIndicator::waitEnded() {
    if (!clocks_.empty()) clocks_.pop_back();
    if (stepShown_) return;
    if (runner_ && runner_->waiting() && !clocks_.empty()) {
        if (isVisible()) showCurrentWait();  // the wait around the one that ended
        return;
    }
    clocks_.clear();
    showDelay_.stop();
    ticker_.stop();
    setVisible(false);
}

// Reached from the delay timer, nested starts and hideStep. The window-in-use check applies only
// before the first show. Texts are re-read through the language callback each time. tick runs
// before the strip shows so the seconds label is already right, and raise keeps the strip above
// the status widgets.
void BusyIndicator::showCurrentWait() {
    if (!runner_ || stepShown_) return;
    const std::optional<BackendExchange> exchange = runner_->current();
    if (!exchange || (!isVisible() && !windowInUse())) return;
    text->setText(wording(waitWording(*exchange)));
    cancel->setText(wording(texts::kCancelWait));
    cancel->setVisible(offerCancel_ && cancellable(*exchange));
    tick();
    raise();
    setVisible(true);
}

void BusyIndicator::tick() {
    if (stepShown_) return;
    // Whole seconds of the innermost wait: 2500 ms gives 2, which reaches kLongWaitSeconds and
    // shows the count; 1999 ms gives 1 and clears the label.
    const qint64 waited = clocks_.empty() ? 0 : clocks_.back().elapsed() / 1000;
    if (waited >= kLongWaitSeconds)
        seconds->setText(wording(texts::kWaitedSeconds).arg(waited));
    else
        seconds->clear();
}

// The ticker keeps running, but tick returns early while the step is shown, so `progress` stays in
// the seconds label.
void BusyIndicator::showStep(const QString& step, const QString& progress) {
    stepShown_ = true;
    showDelay_.stop();
    text->setText(step);
    seconds->setText(progress);
    cancel->setVisible(false);
    raise();
    setVisible(true);
}

// A wait still running after the step shows again at once, without the show delay.
void BusyIndicator::hideStep() {
    if (!stepShown_) return;
    stepShown_ = false;
    setVisible(false);
    if (runner_ && runner_->waiting()) showCurrentWait();
}

// Only a resize of the parent is acted on; every event is still passed on.
bool BusyIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QFrame::eventFilter(watched, event);
}

}  // namespace norvak::ui
