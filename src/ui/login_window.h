#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "service/login_view.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace norvak::service {
class LoginExchange;
}

namespace norvak::ui {

class BusyIndicator;
class HtmlView;
class TForm5;
class Tfrmmain;
struct UiContext;

// Tfrmlogin, the login window: credentials, language, remembered choices, account and web
// site buttons, the banner page and the notice window docked to its right. Its login
// button runs the login exchange. Closing it without a successful login ends the program.
class Tfrmlogin : public QDialog, public service::LoginWindowView {
    Q_OBJECT
  public:
    Tfrmlogin(UiContext& context, Tfrmmain* mainWindow);
    ~Tfrmlogin() override;

    void FormCreate();  // loads the saved choices and applies the saved language
    void FormShow();    // opens the banner page
    void btn_loginClick();
    void btn_exitClick();
    void langChange();
    void langDblClick();
    void sButton1Click();
    void sButton2Click();
    void sButton3Click();
    void sButton4Click();
    void Timer1Timer();

    // LoginWindowView
    std::string typedUser() const override;
    std::string typedPassword() const override;
    bool rememberTicked() const override;
    bool autoDialTicked() const override;
    int languageIndex() const override;
    void focusUser() override;
    void focusPassword() override;
    void showStatus(const std::string& text) override;
    void hideStatus() override;
    void processPendingEvents() override;
    void showUpdateWindow() override;
    std::string updateDownloadChosen() const override;
    void closeWindow() override;
    void destroyNoticeWindow() override;
    bool closedByUser() const override { return closedByUser_; }

    // 关闭, Esc and the close control: also end a login attempt's wait at once.
    void reject() override;

    HtmlView* wb1;
    QGroupBox* sGroupBox1;
    QLabel* sLabel1;
    QLabel* sLabel2;
    QLabel* sLabel3;
    QLineEdit* edt_user;
    QLineEdit* edt_pass;
    QComboBox* lang;
    QCheckBox* chkpass;
    QCheckBox* chkstatus;
    QPushButton* sButton1;
    QPushButton* sButton2;
    QPushButton* sButton3;
    QPushButton* sButton4;
    QPushButton* btn_login;
    QPushButton* btn_exit;
    QFrame* statusPanel;
    QLabel* Label3;
    // Over the status line while an exchange of the login waits.
    BusyIndicator* busy;
    QTimer* Timer1;

    std::string noticeWindowShown;  // "2" once the notice window stands beside this one
    TForm5* noticeWindow() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildLayout();
    void dockNoticeWindow();
    void tellSettingsProblems();
    // The inputs that would start another exchange (or change its language) while an
    // attempt runs.
    void setAttemptInputsEnabled(bool enabled);
    void focusWhenEnabled(QWidget* field);

    UiContext& context_;
    Tfrmmain* mainWindow_;
    std::unique_ptr<service::LoginExchange> exchange_;
    QPointer<TForm5> noticeWindow_;
    bool shownOnce_ = false;
    std::vector<platform::RegistryProblem> settingsProblems_;  // told once the window is shown
    bool attemptRunning_ = false;
    bool closedByUser_ = false;
    QPointer<QWidget> pendingFocus_;  // asked for while the field was disabled
};

}  // namespace norvak::ui
