#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "service/account_operations.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvak::ui {

class BusyIndicator;
struct UiContext;

// One account window: its boxes (named after the form fields), the submit button sButton1
// and the cancel button sButton2. The submit runs the operation's checks, posts the form and
// shows the reply's message; the window closes on success. Created for one opening and
// shown modally. The controls are laid out by their texts, so every language fits.
class AccountWindow : public QDialog {
    Q_OBJECT
  public:
    // `connected` says whether a connection is up (a registration is refused then).
    AccountWindow(UiContext& context, service::AccountOperation operation,
                  std::function<bool()> connected, QWidget* parent = nullptr);

    void FormShow();  // the captions by language
    void sButton1Click();
    void sButton2Click();

    QLineEdit* field(const std::string& name) const;
    QLabel* label(const std::string& name) const;
    // The boxes' texts as typed.
    service::TypedFields typedFields() const;

    QPushButton* sButton1;
    QPushButton* sButton2;

    // 取消, Esc and the close control: also stop a post's wait.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;

    struct FieldSpec {
        const char* name;
        settings::Wording label;
        bool masked;
    };
    struct Captions {
        settings::Wording caption;
        settings::Wording submit;
    };
    void build(const std::vector<FieldSpec>& fields, const Captions& captions);
    int language() const;
    QString wording(const settings::Wording& text) const;

    UiContext& context_;
    // The logged-in user's name fills UserID (recharge, password change).
    bool prefillsUser_ = false;

  private:
    void focusFirstEmptyField();
    // While a post waits: the fields and the submit button are locked, 取消 is not.
    void setPostRunning(bool running);

    service::AccountOperation operation_;
    BusyIndicator* busy_ = nullptr;
    bool postRunning_ = false;
    std::function<bool()> connected_;
    Captions captions_{};
    std::vector<FieldSpec> specs_;
    std::map<std::string, QLineEdit*> fields_;
    std::map<std::string, QLabel*> labels_;
};

// Registration: eight boxes, a hint line; stays on top of other windows.
class TForm2 : public AccountWindow {
    Q_OBJECT
  public:
    TForm2(UiContext& context, std::function<bool()> connected, QWidget* parent = nullptr);
    QLabel* hintLabel;

  protected:
    void showEvent(QShowEvent* event) override;
};

// Recharge by prepaid card; the hidden card purchase button sButton3 has no action. After
// a login UserID opens with the logged-in user's name.
class TForm3 : public AccountWindow {
    Q_OBJECT
  public:
    TForm3(UiContext& context, std::function<bool()> connected, QWidget* parent = nullptr);
    QPushButton* sButton3;

  protected:
    void showEvent(QShowEvent* event) override;
};

// Password change; after a login UserID opens with the logged-in user's name.
class TForm4 : public AccountWindow {
    Q_OBJECT
  public:
    TForm4(UiContext& context, std::function<bool()> connected, QWidget* parent = nullptr);
};

// The registration's facts about this computer, read through the run's ports; a fact
// whose port is missing or fails is empty.
service::MachineFactValues collectMachineFacts(const UiContext& context);

}  // namespace norvak::ui
