#pragma once

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QString>
#include <QTimer>
#include <memory>

#include "connection/connection_controller.h"
#include "connection/connection_view.h"
#include "connection/event_pump.h"
#include "connection/line_change.h"

namespace norvak::platform {
struct Platform;
}

namespace norvak::ui {

class Tfrmmain;
struct UiContext;

// The connection part of Tfrmmain: the view the connection steps see, over the window's
// controls, and the ConnectionController with its timers. The window's handlers hand over
// to controller(); closeSteps() is the connection part of the close sequence.
class MainWindowConnection : public connection::ConnectionView, public connection::LineChangeView {
  public:
    // HTTP, registry and dialogs as the other windows use them, the rest from `ports`.
    // `events` replaces the Qt event loop's waits (tests that move a clock of their own).
    MainWindowConnection(Tfrmmain& window, connection::ConnectionRecords records,
                         UiContext& context, platform::Platform& ports,
                         connection::EventPump* events = nullptr);
    ~MainWindowConnection() override;

    connection::ConnectionController& controller() { return *controller_; }
    // A connection is being made or is up (the line label names its line).
    bool lineInUse() const;
    connection::LineChange& lineChange() { return *lineChange_; }
    void closeSteps() { controller_->closeSteps(); }

    // ConnectionView
    void setControlEnabled(connection::Control control, bool enabled) override;
    void setLabelText(connection::Label label, const std::string& text) override;
    void setLabelRed(connection::Label label, bool red) override;
    void setStatusBarPanel(int panel, const std::string& text) override;
    std::string lineText() const override;
    std::string areaText() const override;
    void focusLineSelector() override;
    void takeFocusedLineAsConnected() override;
    int routeModeItem() const override;
    bool pptpChecked() const override;
    bool lp2pChecked() const override;
    bool strongEncryptionChecked() const override;
    void minimizeToTray() override;
    void setTrayHintToCaption() override;
    void stopBatchLatencyTest() override;
    // LineChangeView (the connected line itself is kept by the line list)
    void focusLineList() override;
    void SelectNextLine() override;
    void showConnectionPhase(connection::ConnectionPhase phase) override;
    void showSetupProgress(std::chrono::milliseconds done,
                           std::chrono::milliseconds total) override;

  private:
    // The tray's icon and tooltip (the caption, then the phase) through the dialogs port.
    void publishTrayState();

    Tfrmmain& window_;
    UiContext& context_;
    connection::ConnectionPhase phase_ = connection::ConnectionPhase::idle;
    std::string phaseLine_;  // the line being dialled or connected
    // The mode two setup's wait: the status text it began with, counted on each second.
    QTimer setupTicker_;
    QString setupStatus_;
    QElapsedTimer setupClock_;
    std::chrono::milliseconds setupStart_{0};
    std::chrono::milliseconds setupTotal_{0};
    void showSetupSeconds();
    connection::QtEventPump qtEvents_;
    std::unique_ptr<connection::ConnectionController> controller_;
    std::unique_ptr<connection::LineChange> lineChange_;
};

}  // namespace norvak::ui
