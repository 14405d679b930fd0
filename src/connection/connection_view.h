#pragma once

#include <chrono>
#include <string>

namespace norvak::connection {

// Controls of the main window that the connection steps enable and disable.
enum class Control {
    IPAddrTxt,       // line selector
    AreaTxt2,        // area selector (hidden)
    routetype,       // route mode selector (hidden)
    sCheckBox1,      // strong encryption box
    btn_conn,        // connect
    btn_disconn,     // disconnect
    rb_pptp,         // mode one
    rb_lp2p,         // mode two
    cesu,            // single latency test
    btn_speed,       // batch latency test
    vt1,             // line list
    linenametxt,     // line name search box
    linenamesearch,  // its button
    com_game,        // game selector (never visible)
    btn_zz,          // relay button (never visible)
};

// Labels whose text and colour the connection steps set.
enum class Label {
    statuslabel,    // the status line
    linelabel,      // the current line
    datalabel,      // traffic and online time
    protocollabel,  // the protocol of the mode buttons
};

// Where the connection stands, as the tray shows it.
enum class ConnectionPhase { idle, connecting, connected, failed };

// What the connection subsystem needs of the main window (Tfrmmain).
class ConnectionView {
  public:
    virtual ~ConnectionView() = default;

    virtual void setControlEnabled(Control control, bool enabled) = 0;
    virtual void setLabelText(Label label, const std::string& text) = 0;
    // Pure red, or back to the system's window text colour.
    virtual void setLabelRed(Label label, bool red) = 0;
    // A panel of the status bar StatusBar1 (a store of values, never shown).
    virtual void setStatusBarPanel(int panel, const std::string& text) = 0;

    virtual std::string lineText() const = 0;  // IPAddrTxt
    virtual std::string areaText() const = 0;  // AreaTxt2
    virtual void focusLineSelector() = 0;
    // connectedLineNode := focusedLineNode := the line that has the focus in vt1.
    virtual void takeFocusedLineAsConnected() = 0;
    virtual int routeModeItem() const = 0;             // selected item of routetype
    virtual bool pptpChecked() const = 0;              // rb_pptp
    virtual bool lp2pChecked() const = 0;              // rb_lp2p
    virtual bool strongEncryptionChecked() const = 0;  // sCheckBox1

    // Tray: minimise the application into it; its hint becomes the window caption.
    virtual void minimizeToTray() = 0;
    virtual void setTrayHintToCaption() = 0;
    // Stops a running batch latency test (flag, caption of btn_speed, worker, Timer1).
    virtual void stopBatchLatencyTest() = 0;
    // The first-use setup of mode two has waited `done` of `total` (the status line counts
    // on while it waits); done == total: the wait is over.
    virtual void showSetupProgress(std::chrono::milliseconds done,
                                   std::chrono::milliseconds total) {
        (void)done;
        (void)total;
    }
    // The connection entered `phase` (tray icon and tooltip).
    virtual void showConnectionPhase(ConnectionPhase phase) { (void)phase; }
};

}  // namespace norvak::connection
