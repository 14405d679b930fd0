#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

#include "settings/languages.h"
#include "ui/exchange_runner.h"

class QLabel;
class QPushButton;

namespace norvak::ui {

// A window's busy state: while a backend exchange, or a long step of the window's own,
// runs, this strip lies over the window's status area, names what runs, counts the seconds
// once the wait is long and offers to cancel where the exchange allows it. Covering the
// status area, it never shares a label with a status text; when the wait ends the status
// area shows again with the text that ends it.
class BusyIndicator : public QFrame {
    Q_OBJECT
  public:
    // Covers `area` (kept to its size); `language` gives the interface language.
    BusyIndicator(QWidget* area, std::function<int()> language);
    // Stands on its own in a layout (a row of the window that keeps its room while hidden).
    explicit BusyIndicator(std::function<int()> language, QWidget* parent);

    // Shows the runner's waits that happen while this indicator's window is the one the
    // user works in: the modal window, or, with none, a shown window. `offerCancel`: the
    // strip's own cancel button for the exchanges that allow it (a window whose cancel
    // button stops the wait itself goes without).
    void follow(ExchangeRunner& runner, bool offerCancel = true);
    // A long step of the window's own with its progress in the seconds' place.
    void showStep(const QString& text, const QString& progress);
    void hideStep();

    // What it shows; the seconds' label stays empty while the wait is short.
    QLabel* text = nullptr;
    QLabel* seconds = nullptr;
    QPushButton* cancel = nullptr;

    // A wait is shown after this long, so quick answers do not flicker.
    static constexpr int kShowAfterMs = 400;
    // From this many seconds on, the seconds waited are shown.
    static constexpr int kLongWaitSeconds = 2;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    bool windowInUse() const;
    void waitStarted();
    void waitEnded();
    void showCurrentWait();
    void tick();
    QString wording(const settings::Wording& text) const;

    std::function<int()> language_;
    QPointer<ExchangeRunner> runner_;
    bool offerCancel_ = true;
    bool stepShown_ = false;
    QTimer showDelay_;
    QTimer ticker_;
    std::vector<QElapsedTimer> clocks_;  // since each running wait began, innermost last
};

// The busy indicator's text for `exchange`.
const settings::Wording& waitWording(BackendExchange exchange);

}  // namespace norvak::ui
