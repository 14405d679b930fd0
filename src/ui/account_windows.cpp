/*
 * Builds the account dialogs, register, recharge and change password, from lists of field specs.
 * AccountWindow creates a labelled line edit for each spec, plus submit and cancel buttons and a
 * busy indicator. FormShow sets every text from the current interface language, and it runs at
 * build time and again on every show. Submitting gathers the typed fields and a request context
 * and runs submitAccountOperation with the inputs disabled. It then shows either a cancellation
 * notice or the outcome's message. TForm2, TForm3 and TForm4 supply only their fields, captions
 * and extras. collectMachineFacts gathers machine identifiers for requests, and any reading that
 * fails is left empty.
 */
#include "ui/account_windows.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "netconfig/listings.h"
#include "platform/dialogs.h"
#include "platform/platform.h"
#include "service/account_texts.h"
#include "service/client_state.h"
#include "ui/busy_indicator.h"
#include "ui/exchange_runner.h"
#include "ui/screen_placement.h"
#include "ui/ui_context.h"
#include "ui/widget_placement.h"
#include "ui/window_texts.h"

namespace norvak::ui {

namespace texts = service::account_texts;
using service::AccountOperation;

namespace {

// Minimum width of each line edit, so short texts do not shrink the form.
constexpr int kEditWidth = 200;

// One fact, empty when its reading fails.
template <typename Read>
std::string fact(Read&& read) {
    // catch (...) turns any throw into an empty string, so one failing reading does not lose the
    // others.
    try {
        return read();
    } catch (...) {
        return {};
    }
}

}  // namespace

// The buttons exist before build() so that it can place them. sButton1 is the default, so Enter
// submits. sButton2 is not auto-default, so focusing it does not take Enter over.
AccountWindow::AccountWindow(UiContext& context, AccountOperation operation,
                             std::function<bool()> connected, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      context_(context),
      operation_(operation),
      connected_(std::move(connected)) {
    sButton1 = new QPushButton(this);
    sButton1->setObjectName("sButton1");
    sButton1->setDefault(true);
    sButton2 = new QPushButton(this);
    sButton2->setObjectName("sButton2");
    sButton2->setAutoDefault(false);
    connect(sButton1, &QPushButton::clicked, this, &AccountWindow::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &AccountWindow::sButton2Click);
}

// Subclass constructors call this once. It stores the specs and captions that FormShow and
// focusFirstEmptyField read later. fields_ and labels_ are keyed by spec name, so a repeated name
// leaves only the later edit reachable through field().
void AccountWindow::build(const std::vector<FieldSpec>& fields, const Captions& captions) {
    specs_ = fields;
    captions_ = captions;
    auto* outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetFixedSize);  // the window follows its texts
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const FieldSpec& spec : fields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(spec.name);
        edit->setMinimumWidth(kEditWidth);
        if (spec.masked) edit->setEchoMode(QLineEdit::Password);
        auto* text = new QLabel(this);
        text->setObjectName(QString("label_") + spec.name);
        text->setTextFormat(Qt::PlainText);
        form->addRow(text, edit);
        fields_[spec.name] = edit;
        labels_[spec.name] = text;
    }
    outer->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sButton1);
    buttons->addWidget(sButton2);
    buttons->addStretch();
    outer->addLayout(buttons);
    // The indicator gets a callback rather than a value, so it reads the language current at each
    // use.
    busy_ = new BusyIndicator([this] { return language(); }, this);
    // The window's own 取消 stops a post's wait.
    if (context_.exchanges) busy_->follow(*context_.exchanges, false);
    outer->addWidget(busy_);
    FormShow();
}

int AccountWindow::language() const {
    return context_.state.UiLanguage.load();
}

QString AccountWindow::wording(const settings::Wording& text) const {
    return QString::fromStdString(settings::PickWording(language(), text));
}

// Texts are refreshed first. A logged-in user's name then fills an empty UserID, and focus is
// chosen only after that, so a prefilled name is skipped. Placement runs after the base show.
void AccountWindow::showEvent(QShowEvent* event) {
    FormShow();
    if (prefillsUser_ && context_.state.loggedIn) {
        // Only TForm3 and TForm4 set prefillsUser_, and both build a "UserID" field, so field()
        // does not return null here.
        QLineEdit* user = field("UserID");
        if (user->text().isEmpty()) user->setText(QString::fromStdString(context_.state.userName));
    }
    focusFirstEmptyField();
    QDialog::showEvent(event);
    placeInsideScreen(*this);
}

// Typing right after the window opens goes into the first field still to be filled.
void AccountWindow::focusFirstEmptyField() {
    // Walks the fields in spec order and stops at the first empty one; when all are filled, the
    // first field is focused. Example: UserID prefilled and Upassword empty gives Upassword.
    QLineEdit* target = nullptr;
    for (const FieldSpec& spec : specs_) {
        QLineEdit* edit = fields_[spec.name];
        if (!target) target = edit;
        if (edit->text().isEmpty()) {
            target = edit;
            break;
        }
    }
    if (target) target->setFocus();
}

// Running this at every show lets a language change between openings update the caption, buttons
// and labels.
void AccountWindow::FormShow() {
    setWindowTitle(wording(captions_.caption));
    sButton1->setText(wording(captions_.submit));
    sButton2->setText(wording(texts::kCancelButton));
    for (const FieldSpec& spec : specs_) labels_[spec.name]->setText(wording(spec.label));
}

QLineEdit* AccountWindow::field(const std::string& name) const {
    auto it = fields_.find(name);
    return it == fields_.end() ? nullptr : it->second;
}

QLabel* AccountWindow::label(const std::string& name) const {
    auto it = labels_.find(name);
    return it == labels_.end() ? nullptr : it->second;
}

// QString::toStdString yields UTF-8, keyed by each field's spec name.
service::TypedFields AccountWindow::typedFields() const {
    service::TypedFields typed;
    for (const auto& [name, edit] : fields_) typed[name] = edit->text().toStdString();
    return typed;
}

// An empty connected_ counts as not connected. Machine facts are passed as a callback rather than
// collected before the call.
void AccountWindow::sButton1Click() {
    service::AccountRequestContext request{context_.http, context_.state, context_.endpoints,
                                           connected_ && connected_(),
                                           [this] { return collectMachineFacts(context_); }};
    ExchangeRunner* runner = context_.exchanges;
    // A change in the runner's cancel count across the post is read as a cancellation, since
    // reject() calls cancel() while a post is running.
    const unsigned long cancelsBefore = runner ? runner->cancelCount() : 0;
    service::AccountOutcome outcome;
    {
        // The post waits for at most its time-out; a second click meanwhile is not taken,
        // and 取消 stops the wait.
        setPostRunning(true);
        outcome = service::submitAccountOperation(operation_, typedFields(), request);
        // Events queued during the post, such as further clicks, are handled here while sButton1
        // is still disabled, so they are not taken as a new submission.
        QApplication::processEvents();
        setPostRunning(false);
    }
    const std::string title = settings::applicationTitle(language());
    // After a cancellation, the outcome's message, focus and close request are all ignored.
    if (runner && runner->cancelCount() != cancelsBefore) {
        context_.dialogs.warning(
            title, settings::PickWording(language(), window_texts::kAccountPostCancelled));
        return;
    }
    context_.dialogs.warning(title, settings::PickWording(language(), outcome.message));
    if (!outcome.focus.empty()) {
        if (QLineEdit* edit = field(outcome.focus)) edit->setFocus();
    }
    // The window closes only after the user has dismissed the outcome's message box.
    if (outcome.closeWindow) accept();
}

void AccountWindow::sButton2Click() {
    reject();
}

// cancel() is called only while a post is running and a runner exists; otherwise this simply
// rejects.
void AccountWindow::reject() {
    // 取消, Esc or the close control during a post: the wait ends with the window.
    if (postRunning_ && context_.exchanges) context_.exchanges->cancel();
    QDialog::reject();
}

// findChildren reaches every line edit in the window. sButton2 stays enabled so that cancelling
// remains possible during the post.
void AccountWindow::setPostRunning(bool running) {
    postRunning_ = running;
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setEnabled(!running);
    sButton1->setEnabled(!running);
}

// The outer layout holds the form at index 0 and the buttons at index 1. Inserting at 1 puts the
// hint between the fields and the buttons.
TForm2::TForm2(UiContext& context, std::function<bool()> connected, QWidget* parent)
    : AccountWindow(context, AccountOperation::Register, std::move(connected), parent) {
    setObjectName("TForm2");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    build({{"UserID", texts::kLabelUserName, false},
           {"Upassword", texts::kLabelPassword, true},
           {"Upassword2", texts::kLabelConfirm, true},
           {"User_True", texts::kLabelFullName, false},
           {"User_Mobile", texts::kLabelPhone, false},
           {"Email_Address", texts::kLabelEmail, false},
           {"User_QQ", texts::kLabelQq, false},
           {"User_Address", texts::kLabelAddress, false}},
          {texts::kRegisterCaption, texts::kRegisterButton});
    hintLabel = new QLabel(this);
    hintLabel->setObjectName("hint");
    hintLabel->setTextFormat(Qt::PlainText);
    setTextColour(hintLabel, Qt::red);
    hintLabel->setAlignment(Qt::AlignCenter);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, hintLabel);
    // The hint is set here and again in showEvent, so it follows the language at each opening.
    hintLabel->setText(wording(texts::kRegisterHint));
}

void TForm2::showEvent(QShowEvent* event) {
    hintLabel->setText(wording(texts::kRegisterHint));
    AccountWindow::showEvent(event);
}

// sButton3 is never added to a layout and is kept hidden.
TForm3::TForm3(UiContext& context, std::function<bool()> connected, QWidget* parent)
    : AccountWindow(context, AccountOperation::Recharge, std::move(connected), parent) {
    setObjectName("TForm3");
    build({{"UserID", texts::kLabelUserId, false},
           {"Upassword", texts::kLabelPassword, true},
           {"mycardid", texts::kLabelCardId, false},
           {"mycardpass", texts::kLabelCardPassword, false}},
          {texts::kRechargeCaption, texts::kRechargeButton});
    // Setting this after build() is enough, because the prefill happens only in showEvent.
    prefillsUser_ = true;
    sButton3 = new QPushButton(this);
    sButton3->setObjectName("sButton3");
    sButton3->setText(wording(texts::kBuyCardButton));
    sButton3->setVisible(false);  // designed hidden, without an action
}

void TForm3::showEvent(QShowEvent* event) {
    sButton3->setText(wording(texts::kBuyCardButton));
    AccountWindow::showEvent(event);
}

TForm4::TForm4(UiContext& context, std::function<bool()> connected, QWidget* parent)
    : AccountWindow(context, AccountOperation::ChangePassword, std::move(connected), parent) {
    setObjectName("TForm4");
    build({{"UserID", texts::kLabelUserId, false},
           {"Upassword", texts::kLabelOldPassword, true},
           {"Upassword1", texts::kLabelNewPassword, true},
           {"Upassword2", texts::kLabelConfirm, true}},
          {texts::kChangeCaption, texts::kChangeButton});
    prefillsUser_ = true;
}

// Without ports every fact stays empty, and each port is used only when present. usermac comes
// from the route and adapter listings through hardwareAddressOfFirstRoute.
service::MachineFactValues collectMachineFacts(const UiContext& context) {
    service::MachineFactValues facts;
    platform::Platform* ports = context.ports;
    if (!ports) return facts;
    if (platform::MachineFacts* machine = ports->machineFacts.get()) {
        facts.usersid = fact([&] { return machine->userSid(); });
        facts.userpcname = fact([&] { return machine->computerName(); });
        facts.userosname = fact([&] { return machine->osName(); });
    }
    if (platform::RouteTable* routes = ports->routes.get()) {
        facts.usermac = fact([&] {
            std::vector<std::string> routeLines;
            std::vector<std::string> adapterLines;
            netconfig::ListRoutes(*routes, routeLines);
            netconfig::ListAdapters(*routes, adapterLines);
            return netconfig::hardwareAddressOfFirstRoute(routeLines, adapterLines);
        });
    }
    return facts;
}

}  // namespace norvak::ui
