#pragma once

#include <string>

namespace norvak::service {

// What the login exchange reads from and does to the login window (Tfrmlogin).
class LoginWindowView {
  public:
    virtual ~LoginWindowView() = default;
    virtual std::string typedUser() const = 0;      // edt_user as typed
    virtual std::string typedPassword() const = 0;  // edt_pass as typed
    virtual bool rememberTicked() const = 0;        // chkpass
    virtual bool autoDialTicked() const = 0;        // chkstatus (hidden, never ticked)
    virtual int languageIndex() const = 0;          // selected item of lang, -1 for none
    virtual void focusUser() = 0;
    virtual void focusPassword() = 0;
    // The status line Label3: shown in red with the text, or hidden.
    virtual void showStatus(const std::string& text) = 0;
    virtual void hideStatus() = 0;
    // Lets pending window messages be processed once (paints the status line).
    virtual void processPendingEvents() = 0;
    // The update window, modal; afterwards updateDownloadChosen() tells the choice.
    virtual void showUpdateWindow() = 0;
    virtual std::string updateDownloadChosen() const = 0;  // "2" once Download was chosen
    // Ends the login window (the program goes on only when loggedIn).
    virtual void closeWindow() = 0;
    virtual void destroyNoticeWindow() = 0;
    // True once the user closed the window while an attempt waited for the backend; the
    // attempt then ends without a further request or message.
    virtual bool closedByUser() const { return false; }
};

// What the login exchange does to the (still hidden) main window (Tfrmmain).
class LoginMainView {
  public:
    virtual ~LoginMainView() = default;
    virtual void setUserLabel(const std::string& text) = 0;     // userlabel
    virtual void setStatusLabel(const std::string& text) = 0;   // statuslabel
    virtual void setLocalIpLabel(const std::string& text) = 0;  // localiplabel
    virtual void selectFirstRouteType() = 0;                    // routetype item 0 (global)
    virtual void startVersionNotice() = 0;                      // the vercheck timer
};

}  // namespace norvak::service
