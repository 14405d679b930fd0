/*
 * The login dialog builds its fixed layout, registers itself in the context's loginWindows and
 * owns a LoginExchange, serving as that exchange's view. The caller runs FormCreate to restore
 * saved choices before showing it, and the first show runs FormShow. A login click runs the whole
 * attempt inside the handler with inputs disabled. Because the attempt processes events, a close
 * can arrive meanwhile and is recorded in closedByUser_. Timer1's first tick while visible opens
 * the notice window, which moveEvent keeps docked to the right.
 */
#include "ui/login_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "service/client_state.h"
#include "service/login_choices.h"
#include "service/login_exchange.h"
#include "service/login_texts.h"
#include "settings/languages.h"
#include "settings/settings_file_problems.h"
#include "ui/account_windows.h"
#include "ui/busy_indicator.h"
#include "ui/caption_fit.h"
#include "ui/elided_label.h"
#include "ui/exchange_runner.h"
#include "ui/external_page.h"
#include "ui/html_view.h"
#include "ui/language_change.h"
#include "ui/main_window.h"
#include "ui/notice_window.h"
#include "ui/screen_placement.h"
#include "ui/ui_context.h"
#include "ui/update_window.h"
#include "ui/widget_placement.h"

namespace norvak::ui {

namespace {

constexpr int kNoticeOffset = 355;  // the notice window's left edge, right of ours

}  // namespace

// No parent makes the dialog a top-level window of its own. The hints give title, system menu and
// close button only, with no minimise or maximise, and keep it on top.
Tfrmlogin::Tfrmlogin(UiContext& context, Tfrmmain* mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint),
      context_(context),
      mainWindow_(mainWindow) {
    buildLayout();
    fitCaptions(*this);
    // The destructor removes this entry again, along with any null entries.
    context_.loginWindows.emplace_back(this);
    // Built after the layout because the exchange gets this window as its view, whose methods read
    // and change the widgets. mainWindow is dereferenced here, so it must not be null.
    exchange_ = std::make_unique<service::LoginExchange>(
        context_.state,
        service::LoginPorts{context_.http, context_.registry, context_.secrets, context_.dialogs,
                            context_.shell},
        context_.endpoints, *this, *mainWindow_);

    connect(btn_login, &QPushButton::clicked, this, &Tfrmlogin::btn_loginClick);
    connect(btn_exit, &QPushButton::clicked, this, &Tfrmlogin::btn_exitClick);
    // activated fires only on a user's choice, not on setCurrentIndex from code, so FormCreate and
    // langDblClick call langChange themselves.
    connect(lang, &QComboBox::activated, this, [this](int) { langChange(); });
    connect(sButton1, &QPushButton::clicked, this, &Tfrmlogin::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &Tfrmlogin::sButton2Click);
    connect(sButton3, &QPushButton::clicked, this, &Tfrmlogin::sButton3Click);
    connect(sButton4, &QPushButton::clicked, this, &Tfrmlogin::sButton4Click);
    connect(Timer1, &QTimer::timeout, this, &Tfrmlogin::Timer1Timer);
    // The interval of 1000 ms was set in buildLayout, so the first tick comes about a second after
    // construction.
    Timer1->start();
}

Tfrmlogin::~Tfrmlogin() {
    // data() is null once the notice window is gone, and deleting null does nothing.
    delete noticeWindow_.data();
    std::erase_if(context_.loginWindows, [this](const auto& w) { return !w || w == this; });
}

void Tfrmlogin::buildLayout() {
    setObjectName("Tfrmlogin");
    setFixedSize(349, 323);
    QFont font(u("宋体"));
    font.setPixelSize(12);
    setFont(font);

    wb1 = place<HtmlView>(this, "wb1", 0, 0, 352, 80);
    wb1->attach(context_);
    sGroupBox1 = place<QGroupBox>(this, "sGroupBox1", 11, 96, 326, 148);
    sGroupBox1->setTitle(u("登陆"));
    auto label = [this](const char* name, const char* text, int y) {
        auto* l = place<QLabel>(sGroupBox1, name, 16, y, 58, 16);
        l->setTextFormat(Qt::PlainText);
        l->setText(u(text));
        return l;
    };
    sLabel1 = label("sLabel1", "用户名:", 21);
    sLabel2 = label("sLabel2", "密  码:", 52);
    sLabel3 = label("sLabel3", "语  言:", 83);
    edt_user = place<QLineEdit>(sGroupBox1, "edt_user", 77, 18, 237, 22);
    edt_pass = place<QLineEdit>(sGroupBox1, "edt_pass", 77, 49, 237, 22);
    edt_pass->setEchoMode(QLineEdit::Password);
    lang = place<QComboBox>(sGroupBox1, "lang", 77, 80, 72, 22);
    lang->addItems({u("简体中文"), "English", u("繁体中文")});
    lang->setCurrentIndex(0);
    // Lets eventFilter catch double clicks on the list.
    lang->installEventFilter(this);
    chkpass = place<QCheckBox>(sGroupBox1, "chkpass", 152, 80, 100, 22);
    chkpass->setText(u("记住密码"));
    chkstatus = place<QCheckBox>(sGroupBox1, "chkstatus", 250, 80, 70, 22);
    chkstatus->setText(u("断线重拨"));
    // Hidden, yet autoDialTicked still reports its state to the exchange.
    chkstatus->setVisible(false);
    auto accountButton = [this](const char* name, const char* text, int x) {
        auto* b = place<QPushButton>(sGroupBox1, name, x, 115, 70, 20);
        b->setText(u(text));
        b->setAutoDefault(false);
        return b;
    };
    sButton1 = accountButton("sButton1", "帐户注册", 16);
    sButton2 = accountButton("sButton2", "帐户充值", 92);
    sButton4 = accountButton("sButton4", "联系客服", 168);
    sButton3 = accountButton("sButton3", "在线购买", 244);

    QFont bold = font;
    bold.setBold(true);
    btn_login = place<QPushButton>(this, "btn_login", 38, 255, 110, 35);
    btn_login->setText(u("登  陆"));
    btn_login->setFont(bold);
    btn_login->setDefault(true);  // Enter, also in the user name and password fields
    btn_exit = place<QPushButton>(this, "btn_exit", 200, 255, 110, 35);
    btn_exit->setText(u("关  闭"));
    btn_exit->setFont(bold);
    btn_exit->setAutoDefault(false);  // Esc closes through the dialog's reject

    statusPanel = place<QFrame>(this, "statusPanel", 0, 300, 349, 23);
    statusPanel->setFrameShape(QFrame::Panel);
    statusPanel->setFrameShadow(QFrame::Sunken);
    Label3 = place<QLabel>(statusPanel, "Label3", 2, 2, 345, 19);
    Label3->setTextFormat(Qt::PlainText);
    setTextColour(Label3, Qt::red);
    Label3->setAlignment(Qt::AlignCenter);
    elideWhenTooLong(*Label3);
    // The language is read at each use, so the indicator follows later language changes.
    busy = new BusyIndicator(statusPanel, [this] { return context_.state.UiLanguage.load(); });
    if (context_.exchanges) busy->follow(*context_.exchanges);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);

    placeInsideScreen(*this);  // centred in the screen's available area
}

void Tfrmlogin::FormCreate() {
    processPendingEvents();
    setWindowTitle(QString::fromStdString(settings::applicationTitle(context_.state.UiLanguage)));
    service::LoginChoices choices = service::loadLoginChoices(context_.registry, context_.secrets);
    // Taken right after this load and kept until the first show, when tellSettingsProblems reports
    // them.
    settingsProblems_ = context_.registry.takeProblems();
    chkpass->setChecked(choices.rememberPassword);
    // Without readable credentials both fields stay empty, while the remember tick is still
    // restored.
    if (choices.credentialsRead) {
        edt_user->setText(QString::fromStdString(choices.user));
        edt_pass->setText(QString::fromStdString(choices.password));
    }
    if (choices.savedLanguage.empty()) {
        lang->setCurrentIndex(0);
        return;
    }
    // Worked cases: an empty value selects item 0 and applies nothing; "1" selects English and
    // applies it; "7" is past the three items, so item 0 with nothing applied; a non-number
    // returns with the current item kept.
    std::optional<int> index = service::parseLanguageIndex(choices.savedLanguage);
    if (!index) return;  // not a number: silent, the first item stays selected
    if (*index < 0 || *index >= lang->count()) {
        lang->setCurrentIndex(0);  // out of range: no language is applied
        return;
    }
    lang->setCurrentIndex(*index);
    langChange();
}

void Tfrmlogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show focuses the user field and loads the banner, so later re-shows leave
    // both alone.
    if (shownOnce_) return;
    shownOnce_ = true;
    fitInsideScreen(*this);
    edt_user->setFocus();
    FormShow();
}

void Tfrmlogin::FormShow() {
    // A zero-delay shot lets showEvent return and the window appear before the modal warning
    // blocks.
    if (!settingsProblems_.empty()) QTimer::singleShot(0, this, [this] { tellSettingsProblems(); });
    wb1->navigate(
        service::hostUrl(context_.endpoints.loginBannerHost, service::paths::kLoginBannerPage));
}

// A damaged settings file was kept aside and every choice starts from its default, or the
// file cannot be used: the user is told once, with what the store found.
void Tfrmlogin::tellSettingsProblems() {
    const int language = context_.state.UiLanguage;
    std::string text;
    // Assigned rather than appended, so the damaged-file wording appears at most once, however
    // many problems were kept aside.
    for (const auto& problem : settingsProblems_)
        if (problem.kind == platform::RegistryProblem::Kind::KeptAside)
            text = settings::PickWording(language, service::login_texts::kSettingsFileDamaged);
    // Every problem's description follows, separated by a blank line. For example, one kept-aside
    // problem gives the damaged wording, a blank line, then its description.
    for (const auto& problem : settingsProblems_)
        text +=
            (text.empty() ? "" : "\n\n") + settings::describeSettingsFileProblem(problem, language);
    settingsProblems_.clear();
    context_.dialogs.warning(settings::applicationTitle(context_.state.UiLanguage), text);
}

void Tfrmlogin::btn_loginClick() {
    // A guard against re-entry: a click or Enter that arrives while the attempt processes events
    // is ignored.
    if (attemptRunning_) return;
    attemptRunning_ = true;
    // Reset per attempt so only a close during this attempt counts.
    closedByUser_ = false;
    setAttemptInputsEnabled(false);
    exchange_->attempt();
    attemptRunning_ = false;
    setAttemptInputsEnabled(true);
    // Focus asked for while the field was disabled is given now, but not if the user closed the
    // window meanwhile.
    if (pendingFocus_ && !closedByUser_) pendingFocus_->setFocus();
    pendingFocus_ = nullptr;
}

void Tfrmlogin::setAttemptInputsEnabled(bool enabled) {
    // btn_exit and the two web page buttons stay enabled, so the user can still close or browse
    // during an attempt.
    for (QWidget* input : std::initializer_list<QWidget*>{edt_user, edt_pass, lang, chkpass,
                                                          sButton1, sButton2, btn_login})
        input->setEnabled(enabled);
}

void Tfrmlogin::btn_exitClick() {
    reject();
}

void Tfrmlogin::reject() {
    // A close during an attempt is flagged for the exchange through closedByUser, and waits are
    // abandoned so the attempt returns promptly.
    if (attemptRunning_) {
        closedByUser_ = true;
        if (context_.exchanges) context_.exchanges->abandonWaits();
    }
    QDialog::reject();
}

void Tfrmlogin::langChange() {
    changeLanguage(context_, *this, mainWindow_, lang->currentIndex());
}

void Tfrmlogin::langDblClick() {
    // Toggles between items 0 and 1; from item 2 it goes to 0.
    lang->setCurrentIndex(lang->currentIndex() == 0 ? 1 : 0);
    langChange();
}

// Before a login no connection exists; the windows post to the account host.
void Tfrmlogin::sButton1Click() {
    TForm2 window(
        context_, [] { return false; }, this);
    window.exec();
}

void Tfrmlogin::sButton2Click() {
    TForm3 window(
        context_, [] { return false; }, this);
    window.exec();
}

void Tfrmlogin::sButton3Click() {
    openExternalPage(context_, context_.endpoints.webSite + std::string(service::paths::kBuyPage));
}

void Tfrmlogin::sButton4Click() {
    openExternalPage(context_,
                     context_.endpoints.webSite + std::string(service::paths::kContactPage));
}

void Tfrmlogin::Timer1Timer() {
    // Ticks until the window is visible; the first visible tick opens the notice window and stops
    // the timer, so it opens once.
    if (!isVisible()) return;
    auto* notice = new TForm5(context_, this);
    noticeWindow_ = notice;
    notice->move(pos() + QPoint(kNoticeOffset, 0));
    notice->show();
    noticeWindowShown = "2";
    // Brings the login window back in front of the notice window just shown.
    raise();
    activateWindow();
    Timer1->stop();
}

void Tfrmlogin::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    dockNoticeWindow();
}

void Tfrmlogin::dockNoticeWindow() {
    // After the notice window is deleted, the QPointer is null and nothing moves.
    if (noticeWindowShown == "2" && noticeWindow_)
        noticeWindow_->move(pos() + QPoint(kNoticeOffset, 0));
}

bool Tfrmlogin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lang && event->type() == QEvent::MouseButtonDblClick) {
        langDblClick();
        // Consumed so the combo box does not also handle the double click.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

std::string Tfrmlogin::typedUser() const {
    return edt_user->text().toStdString();
}
std::string Tfrmlogin::typedPassword() const {
    return edt_pass->text().toStdString();
}
bool Tfrmlogin::rememberTicked() const {
    return chkpass->isChecked();
}
bool Tfrmlogin::autoDialTicked() const {
    return chkstatus->isChecked();
}
int Tfrmlogin::languageIndex() const {
    return lang->currentIndex();
}
void Tfrmlogin::focusUser() {
    focusWhenEnabled(edt_user);
}
void Tfrmlogin::focusPassword() {
    focusWhenEnabled(edt_pass);
}
void Tfrmlogin::focusWhenEnabled(QWidget* field) {
    // Fields are disabled during an attempt, so the request is kept for btn_loginClick to apply.
    if (field->isEnabled())
        field->setFocus();
    else
        pendingFocus_ = field;
}

void Tfrmlogin::showStatus(const std::string& text) {
    Label3->setText(QString::fromStdString(text));
    // Shown explicitly because hideStatus may have hidden it.
    Label3->setVisible(true);
}

void Tfrmlogin::hideStatus() {
    Label3->setVisible(false);
}

void Tfrmlogin::processPendingEvents() {
    // The exchange calls this during an attempt, so btn_loginClick or reject may run re-entrantly
    // here.
    QApplication::processEvents();
}

void Tfrmlogin::showUpdateWindow() {
    TForm6 update(context_, this);
    update.exec();
}

TForm5* Tfrmlogin::noticeWindow() const {
    return noticeWindow_.data();
}

std::string Tfrmlogin::updateDownloadChosen() const {
    return context_.updateDownloadChosen;
}

void Tfrmlogin::closeWindow() {
    // exec's result follows the login state: Accepted only when logged in.
    done(context_.state.loggedIn ? Accepted : Rejected);
}

void Tfrmlogin::destroyNoticeWindow() {
    // Clearing the marker also stops dockNoticeWindow from moving it.
    delete noticeWindow_.data();
    noticeWindowShown.clear();
}

}  // namespace norvak::ui
