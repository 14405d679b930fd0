// The account windows and the advanced settings dialog against the stand-in backend, and
// the walk over every clickable control of the login and main windows.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <set>

#include "devbackend/server/dev_backend.h"
#include "main_window_fixture.h"
#include "netconfig/network_configurator.h"
#include "platform/linux/machine_facts_linux.h"
#include "service/account_texts.h"
#include "service/form_post.h"
#include "ui/account_windows.h"
#include "ui/advanced_settings_window.h"
#include "ui/login_window.h"

namespace {

using namespace norvak;
using namespace norvak::test;
namespace texts = service::account_texts;
using Kind = platform::RecordingDialogs::Kind;

// Registers the Qt application environment with googletest at static initialisation. googletest
// owns the object; the pointer is kept only so the call runs.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The CurrentUser registry key under which the client's settings are stored. The tests write
// values here before opening a window and read them back after a confirm.
constexpr const char* kUserKey = "Software\\norvakredovi";

// Whether a signal has a handler: QObject keeps the question for its subclasses. The menus
// and menu bars that hold an action listen to its triggered signal themselves, so those
// connections are not counted.
struct SignalPeek : QObject {
    static bool connected(const QObject* object, const QMetaMethod& signal) {
        // isSignalConnected is protected in QObject. Naming it through the subclass is allowed
        // here, and it yields a QObject member pointer that can then be applied to any QObject.
        return (object->*(&SignalPeek::isSignalConnected))(signal);
    }
    // A menu listens to its items' triggered signal itself, so those connections are not
    // counted. (The menu bar's own items, N1, N15 and onechangeline, are not walked: the bar's
    // listening varies, and their handlers are exercised by their own tests.)
    static bool handled(const QAction* action) {
        // receivers is protected too and is reached the same way. It counts every connection to
        // triggered, including any made by a menu holding the action.
        int receivers = (action->*(&SignalPeek::receivers))(SIGNAL(triggered(bool)));
        for (QObject* holder : action->associatedObjects())
            if (qobject_cast<QMenu*>(holder)) --receivers;
        return receivers > 0;
    }
};

// A main-window rig set up as before the login, whose posts carry machine values read through the
// Linux machine facts.
struct AccountRig : MainRig {
    AccountRig() {
        state.loggedIn = false;  // the windows opened from the login window
        // The registration post's usersid, usermac, userpcname and userosname fields are checked
        // against what these facts report.
        ports.machineFacts = std::make_unique<platform::LinuxMachineFacts>();
    }
    // Sets each named field's text. Every name must be one of the window's fields, because the
    // pointer from field() is used without a check.
    void fill(ui::AccountWindow& window, const service::TypedFields& typed) {
        for (const auto& [name, text] : typed)
            window.field(name)->setText(QString::fromStdString(text));
    }
    // Returns the requests the backend recorded whose path ends in pathEnd, in the order they
    // arrived; empty when none match.
    std::vector<devbackend::Request> posts(const std::string& pathEnd) {
        std::vector<devbackend::Request> found;
        for (const auto& request : backend.script().requests())
            if (request.path.ends_with(pathEnd)) found.push_back(request);
        return found;
    }
    // Returns an empty string when no warning was shown, so a comparison with an expected message
    // fails instead of reading past the end.
    std::string lastWarning() const {
        auto warnings = shownTexts(Kind::warning);
        return warnings.empty() ? std::string() : warnings.back();
    }
};

TEST(AccountWindows, RegistrationBeforeLoginGoesToTheAccountHostWithEveryFieldInOrder) {
    AccountRig rig;
    // The predicate reports "not connected"; the refusal test shows that registration is turned
    // down while connected.
    ui::TForm2 window(*rig.context, [] { return false; });
    // The values cover trimming (spaces around UserID), a space inside a value, non-ASCII text,
    // and the & and = characters that separate form fields.
    rig.fill(window, {{"UserID", " newuser "},
                      {"Upassword", "pass word"},
                      {"Upassword2", "pass word"},
                      {"User_True", "张三"},
                      {"Email_Address", "a+b@x.cn"},
                      {"User_Address", "A&B=1"}});
    window.sButton1Click();

    auto posts = rig.posts("user_self_new_savenorvak02.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].role, devbackend::Role::account);
    std::vector<std::string> names;
    for (const auto& field : posts[0].fields) names.push_back(field.first);
    // Fields the person left empty (User_Mobile, User_QQ) are still sent in their places, and the
    // four machine fields come last.
    EXPECT_EQ(names,
              (std::vector<std::string>{"UserID", "Upassword", "Upassword2", "User_True",
                                        "User_Mobile", "Email_Address", "User_QQ", "User_Address",
                                        "usersid", "usermac", "userpcname", "userosname"}));
    // Trimmed, and encoded as the backend reads form values.
    EXPECT_EQ(devbackend::fieldValue(posts[0].fields, "UserID"), "newuser");
    // The name goes out as its UTF-8 bytes, each one percent-encoded.
    EXPECT_NE(posts[0].body.find("User_True=%E5%BC%A0%E4%B8%89"), std::string::npos);
    // A space is sent as %20, not as '+'.
    EXPECT_NE(posts[0].body.find("Upassword=pass%20word"), std::string::npos);
    EXPECT_NE(posts[0].body.find("User_Address=A%26B%3D1"), std::string::npos);
    // rfind with position 0 is a starts-with test on the value.
    EXPECT_EQ(devbackend::fieldValue(posts[0].fields, "usersid").rfind("S-1-22-1-", 0), 0u);
    EXPECT_EQ(devbackend::fieldValue(posts[0].fields, "usermac"), "52-54-00-12-34-56");
    EXPECT_FALSE(devbackend::fieldValue(posts[0].fields, "userpcname").empty());
    // The operating system name ends with its word-size marker, either (64) or (32).
    EXPECT_TRUE(devbackend::fieldValue(posts[0].fields, "userosname").ends_with("(64)") ||
                devbackend::fieldValue(posts[0].fields, "userosname").ends_with("(32)"));

    EXPECT_EQ(rig.lastWarning(), "注册成功");
    // Success both shows the message and accepts the dialog.
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST(AccountWindows, AfterLoginThePostsGoToTheLoginsHost) {
    AccountRig rig;
    const std::string host = rig.backend.host(devbackend::Role::check);
    // Both URLs point at the check host, so the change-password post should arrive there and not
    // at the account host.
    rig.state.rechargeUrl = service::hostUrl(host, service::paths::kRecharge);
    rig.state.changePasswordUrl = service::hostUrl(host, service::paths::kChangePassword);
    // Unlike registration, a password change is allowed while a connection is up.
    ui::TForm4 change(*rig.context, [] { return true; });  // allowed while connected
    rig.fill(change, {{"UserID", "demo"},
                      {"Upassword", "demo123"},
                      {"Upassword1", "newpass"},
                      {"Upassword2", "newpass"}});
    change.sButton1Click();
    auto posts = rig.posts("mypass_savenorvak02.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].role, devbackend::Role::check);
    // The body holds exactly the four typed fields in window order, plain ASCII left unescaped and
    // no machine fields.
    EXPECT_EQ(posts[0].body, "UserID=demo&Upassword=demo123&Upassword1=newpass&Upassword2=newpass");
    EXPECT_EQ(rig.lastWarning(), "修改成功");
    EXPECT_EQ(rig.state.password, "") << "the running login keeps its password";
}

// Each case scripts the backend's reply to the recharge exchange, then checks the warning that
// follows and whether the dialog closes; only a successful recharge closes it.
TEST(AccountWindows, EachReplyShowsItsMessageAndClosesOnlyOnSuccess) {
    AccountRig rig;
    struct Case {
        const char* script;  // nullptr: the backend's own answer
        bool slow;
        const settings::Wording* message;
        bool closes;
    } cases[] = {
        {"1", false, &texts::kWrongAccount, false},
        {"2", false, &texts::kWrongCard, false},
        {"3", false, &texts::kCardExpired, false},
        {"ok", false, &texts::kRecharged, true},
        {"other", false, &texts::kRechargeFailed, false},
        {"", false, &texts::kRechargeFailed, false},
        {"ok", true, &texts::kRechargeFailed, false},  // past the 2000 ms read time-out
        {nullptr, false, &texts::kRecharged, true},
    };
    // Language 2 makes the shown messages comparable with each wording's English text and with the
    // English application title.
    rig.state.UiLanguage = 2;
    for (const Case& c : cases) {
        // The last case scripts nothing and takes the backend's own answer, which must count as a
        // recharge.
        if (c.script) {
            devbackend::ScriptedReply reply;
            reply.exchange = "recharge";
            reply.kind = c.slow ? devbackend::ScriptedReply::Kind::delay
                                : devbackend::ScriptedReply::Kind::text;
            // The delay is set for every case, but only the delay kind uses it: 3500 ms is past
            // the 2000 ms read time-out, so even "ok" reads as a failure.
            reply.delay = std::chrono::milliseconds(3500);
            reply.text = c.script;
            ASSERT_TRUE(rig.control->script(reply));
        }
        // A fresh window for each case, so result() reflects only this case's click.
        ui::TForm3 window(*rig.context, [] { return true; });
        rig.fill(window, {{"UserID", "demo"},
                          {"Upassword", "demo123"},
                          {"mycardid", "123456789012345678"},
                          {"mycardpass", "abcdefabcdef"}});
        window.sButton1Click();
        EXPECT_EQ(rig.lastWarning(), c.message->english) << (c.script ? c.script : "own");
        EXPECT_EQ(window.result() == QDialog::Accepted, c.closes) << (c.script ? c.script : "own");
    }
    // The caption of the last message box is the application title for the chosen language.
    EXPECT_EQ(rig.dialogs.shown.back().caption, settings::applicationTitle(2));
}

TEST(AccountWindows, RefusedInputSendsNothing) {
    AccountRig rig;
    ui::TForm2 connectedWindow(*rig.context, [] { return true; });
    rig.fill(connectedWindow, {{"UserID", "newuser"},
                               {"Upassword", "secret1"},
                               {"Upassword2", "secret1"},
                               {"User_QQ", "1"}});
    // A registration while connected is refused before anything is posted.
    connectedWindow.sButton1Click();
    EXPECT_EQ(rig.lastWarning(), "请您断开连接后进行操作");

    ui::TForm3 recharge(*rig.context, [] { return false; });
    // The window is shown so the refused field can take the focus back.
    recharge.show();
    // The card number has 17 digits, one short of the 18 accepted in the reply test. The card
    // password is left empty, and the number check is the one that answers.
    rig.fill(recharge, {{"UserID", "demo"}, {"Upassword", "x"}, {"mycardid", "12345678901234567"}});
    recharge.sButton1Click();
    EXPECT_EQ(rig.lastWarning(), "充值卡号格式不对");
    EXPECT_TRUE(waitUntil([&] { return recharge.field("mycardid")->hasFocus(); }));
    // Neither refusal reached the backend.
    EXPECT_TRUE(rig.backend.script().requests().empty());
}

// When a window opens, the focus lands on the first field still to fill. That is UserID when
// logged out, and Upassword when logged in, because UserID then opens already holding "demo".
TEST(AccountWindows, TypingRightAfterOpeningGoesIntoTheFirstFieldToFill) {
    struct Case {
        const char* name;
        bool loggedIn;
        std::function<std::unique_ptr<ui::AccountWindow>(ui::UiContext&)> open;
        const char* user;     // UserID as it opens
        const char* focused;  // the field that takes the typing
    } cases[] = {
        {"registration", false,
         [](ui::UiContext& c) { return std::make_unique<ui::TForm2>(c, [] { return false; }); }, "",
         "UserID"},
        {"recharge before the login", false,
         [](ui::UiContext& c) { return std::make_unique<ui::TForm3>(c, [] { return false; }); }, "",
         "UserID"},
        {"recharge", true,
         [](ui::UiContext& c) { return std::make_unique<ui::TForm3>(c, [] { return false; }); },
         "demo", "Upassword"},
        {"password change", true,
         [](ui::UiContext& c) { return std::make_unique<ui::TForm4>(c, [] { return false; }); },
         "demo", "Upassword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so loggedIn is set before the window is built and reads it.
        AccountRig rig;
        rig.state.loggedIn = c.loggedIn;
        std::unique_ptr<ui::AccountWindow> window = c.open(*rig.context);
        window->show();
        EXPECT_EQ(window->field("UserID")->text().toStdString(), c.user);
        // Focus arrives through the event loop after show(), hence the wait.
        EXPECT_TRUE(waitUntil([&] { return window->field(c.focused)->hasFocus(); }));
        for (QChar typed : QString("x1")) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
            // The keys go to whichever widget holds the focus, not to the expected field. This
            // proves where typing actually lands.
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        }
        EXPECT_EQ(window->field(c.focused)->text(), "x1");
        const bool typedIntoUser = std::string(c.focused) == "UserID";
        // UserID changes only when it was the focused field; otherwise it keeps its opening text.
        EXPECT_EQ(window->field("UserID")->text(), typedIntoUser ? QString("x1") : QString(c.user));
    }
}

// Language 1 is the simplified text, 2 English, and 3 the ToTraditional form of the language-1
// text.
TEST(AccountWindows, CaptionsInThreeLanguages) {
    AccountRig rig;
    struct Case {
        int language;
        QString title;
        QString cardLabel;
        QString submit;
    } cases[] = {
        {1, "帐户充值", "充值卡号:", "充值"},
        {2, "Top Up by Pre-paid cards", "Card ID:", "Submit"},
        {3, QString::fromStdString(settings::ToTraditional("帐户充值")),
         QString::fromStdString(settings::ToTraditional("充值卡号:")),
         QString::fromStdString(settings::ToTraditional("充值"))},
    };
    for (const Case& c : cases) {
        rig.state.UiLanguage = c.language;
        ui::TForm3 window(*rig.context, [] { return false; });
        // FormShow is called directly to apply the captions of the current language without
        // showing the window.
        window.FormShow();
        EXPECT_EQ(window.windowTitle(), c.title);
        EXPECT_EQ(window.label("mycardid")->text(), c.cardLabel);
        EXPECT_EQ(window.sButton1->text(), c.submit);
        // A button narrower than its size hint would cut its caption.
        EXPECT_GE(window.sButton1->width(), window.sButton1->sizeHint().width());
    }
    // Without this, an identity conversion in ToTraditional would let the language-3 case pass
    // unnoticed.
    EXPECT_NE(cases[2].title, cases[0].title);
    rig.state.UiLanguage = 2;
    ui::TForm2 registration(*rig.context, [] { return false; });
    registration.FormShow();
    EXPECT_EQ(registration.windowTitle(), "Register");
    EXPECT_EQ(registration.hintLabel->text(), "need to fill in 1");
    EXPECT_EQ(registration.label("Upassword2")->text(), "Confirm Password:");
}

// --- TForm7 ---

struct SettingsRig : MainRig {
    // Settings shared by every dialog the rig makes; each dialog loads the stored values into it
    // and confirming writes them back.
    settings::ClientSettings settings;
    // Reads one text value under kUserKey; the tests compare a missing value with "".
    std::string stored(const char* name) {
        return savedText(platform::RegistryRoot::CurrentUser, kUserKey, name);
    }
    std::string lastWarningText() const {
        auto warnings = shownTexts(Kind::warning);
        return warnings.empty() ? std::string() : warnings.back();
    }
    // The connected answer is fixed for the dialog's life. The connected test passes the main
    // window's DNS configurator so a confirm can change the servers in effect.
    std::unique_ptr<ui::TForm7> dialog(bool connected, netconfig::DnsConfigurator* dns = nullptr) {
        return std::make_unique<ui::TForm7>(
            *context, settings, [connected] { return connected; }, dns);
    }
};

TEST(AdvancedSettings, StoredCustomListIsShownAndSavedAgain) {
    SettingsRig rig;
    // Index 6 is the custom list.
    rig.registry.writeText(platform::RegistryRoot::CurrentUser, kUserKey, "selectdnsindex", "6");
    rig.registry.writeText(platform::RegistryRoot::CurrentUser, kUserKey, "selectdnsvalue",
                           "1.1.1.1,1.0.0.1");
    // A stored tray flag of 1 reads back as minimizeOnConnect "2".
    rig.registry.writeFlag(platform::RegistryRoot::CurrentUser, kUserKey, "taskmincheck", 1);
    auto form = rig.dialog(false);
    EXPECT_TRUE(form->sRadioButton6->isChecked());
    EXPECT_EQ(form->dnsiptxt->text(), "1.1.1.1,1.0.0.1");
    EXPECT_EQ(rig.settings.dnsServers, "1.1.1.1,1.0.0.1");
    EXPECT_EQ(rig.settings.minimizeOnConnect, "2");
    // Clearing the stored list before confirming shows that the confirm saves the dialog's own
    // text rather than reading the value again.
    rig.registry.writeText(platform::RegistryRoot::CurrentUser, kUserKey, "selectdnsvalue", "");
    form->sButton1Click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(rig.stored("selectdnsindex"), "6");
    EXPECT_EQ(rig.stored("selectdnsvalue"), "1.1.1.1,1.0.0.1");

    rig.registry.writeText(platform::RegistryRoot::CurrentUser, kUserKey, "selectdnsindex", "3");
    auto other = rig.dialog(false);
    // Stored index and button number differ: index 3 selects button 7 with its preset pair. From
    // the cases below: button 2 stores 1, 3 stores 2, 7 stores 3, 4 stores 4, 5 stores 5 and 6
    // stores 6.
    EXPECT_TRUE(other->sRadioButton7->isChecked());
    EXPECT_EQ(other->dnsiptxt->text(), "202.96.128.86,202.96.134.33");
}

TEST(AdvancedSettings, ConfirmAndCancel) {
    SettingsRig rig;
    struct Case {
        QRadioButton* ui::TForm7::*choice;
        const char* typed;
        const char* index;    // stored after confirm; "" when refused
        const char* servers;  // dnsServers after confirm
        const char* warning;  // "" when none
    } cases[] = {
        {&ui::TForm7::sRadioButton3, "", "2", "8.8.8.8,8.8.4.4", ""},
        {&ui::TForm7::sRadioButton7, "", "3", "223.5.5.5,223.6.6.6", ""},
        {&ui::TForm7::sRadioButton4, "", "4", "208.67.222.222,208.67.220.220", ""},
        {&ui::TForm7::sRadioButton5, "", "5", "114.114.114.119,114.114.115.119", ""},
        {&ui::TForm7::sRadioButton6, "9.9.9.9,149.112.112.112", "6", "9.9.9.9,149.112.112.112", ""},
        {&ui::TForm7::sRadioButton6, "", "", "", "DNS IP不能为空"},
        {&ui::TForm7::sRadioButton6, "1.1.1.1\noptions x", "", "",
         "DNS IP格式不对，请输入IPv4地址，2个地址之间用逗号分开"},
        {&ui::TForm7::sRadioButton6, "1.1.1.1;8.8.8.8", "", "",
         "DNS IP格式不对，请输入IPv4地址，2个地址之间用逗号分开"},
        {&ui::TForm7::sRadioButton6, "::1", "", "",
         "DNS IP格式不对，请输入IPv4地址，2个地址之间用逗号分开"},
        {&ui::TForm7::sRadioButton2, "", "1", "", ""},
    };
    for (const auto& c : cases) {
        // Removing the stored index makes each case start from the default choice.
        rig.registry.deleteValue(platform::RegistryRoot::CurrentUser, kUserKey, "selectdnsindex");
        // Clearing the shown list lets an empty list prove that no warning appeared.
        rig.dialogs.shown.clear();
        auto form = rig.dialog(false);  // its creation loads the stored values
        // Set after the dialog is created, because creation loads the stored values into the
        // settings; a refused confirm must leave "unchanged" in place.
        rig.settings.dnsServers = "unchanged";
        (form.get()->*c.choice)->setChecked(true);
        // Only button 6 reads the typed text. A line break, a semicolon or an IPv6 address is
        // refused just like empty input.
        form->dnsiptxt->setText(QString::fromUtf8(c.typed));
        form->taskmincheckBox->setChecked(true);
        form->sButton1Click();
        // A refused confirm stores no index at all.
        EXPECT_EQ(rig.stored("selectdnsindex"), c.index) << c.typed;
        if (*c.warning) {
            EXPECT_EQ(rig.lastWarningText(), c.warning) << c.typed;
            EXPECT_NE(form->result(), QDialog::Accepted);
            EXPECT_EQ(rig.settings.dnsServers, "unchanged");
        } else {
            EXPECT_TRUE(rig.dialogs.shown.empty());
            EXPECT_EQ(rig.settings.dnsServers, c.servers) << c.index;
            EXPECT_EQ(rig.stored("selectdnsvalue"), c.servers) << c.index;
            // The checked tray box is saved as "2".
            EXPECT_EQ(rig.settings.minimizeOnConnect, "2");
        }
    }

    // Cancel after changing the choices changes nothing.
    auto form = rig.dialog(false);
    rig.settings.dnsServers = "kept";
    form->sRadioButton3->setChecked(true);
    form->taskmincheckBox->setChecked(false);
    form->sButton2Click();
    EXPECT_EQ(rig.settings.dnsServers, "kept");
    // The index "1" was saved by the loop's last case; cancel leaves it, and the stored tray flag
    // stays 1 although the box was unchecked.
    EXPECT_EQ(rig.stored("selectdnsindex"), "1");
    EXPECT_EQ(rig.registry.readFlag(platform::RegistryRoot::CurrentUser, kUserKey, "taskmincheck"),
              1u);
}

TEST(AdvancedSettings, WhileConnectedTheTrayOptionIsLockedAndChoiceOneRestoresAtOnce) {
    SettingsRig rig;
    // Opening runs the start-up discovery, which leaves the DNS state at "1" with eth0's own
    // servers.
    ui::Tfrmmain& window = rig.open();  // the start-up discovery: eth0's own servers
    netconfig::DnsConfigurator& dns = window.network().dns();
    ASSERT_EQ(dns.state().dnsState, "1");
    dns.setlocaldns("8.8.8.8,8.8.4.4");  // the client's servers in effect
    // The cast holds only while the rig's DNS port is the in-memory configuration.
    auto& memory = static_cast<platform::MemoryDnsConfig&>(*rig.ports.dns);
    ASSERT_EQ(memory.adapter("eth0").nameServer, "8.8.8.8,8.8.4.4");

    rig.registry.writeFlag(platform::RegistryRoot::CurrentUser, kUserKey, "taskmincheck", 1);
    // While connected, the tray group is locked but the DNS group stays usable.
    auto form = rig.dialog(true, &dns);
    form->FormShow();
    EXPECT_FALSE(form->sGroupBox4->isEnabled());
    EXPECT_FALSE(form->taskmincheckBox->isEnabled());
    EXPECT_TRUE(form->sGroupBox5->isEnabled());
    form->sRadioButton2->setChecked(true);
    // Choosing button 2 (index 1) with a configurator present takes the client's servers off the
    // adapter at once. The name server becomes empty and the DNS state moves from "1" to "2".
    form->sButton1Click();
    EXPECT_EQ(memory.adapter("eth0").nameServer, "") << "the adapter's own servers are back";
    EXPECT_EQ(dns.state().dnsState, "2");
    EXPECT_EQ(rig.settings.dnsServers, "");
    // The locked tray option keeps its stored flag of 1.
    EXPECT_EQ(rig.registry.readFlag(platform::RegistryRoot::CurrentUser, kUserKey, "taskmincheck"),
              1u);
}

TEST(AdvancedSettings, CaptionsInThreeLanguagesFitTheirText) {
    SettingsRig rig;
    struct Case {
        int language;
        QString title;
        QString confirm;
        QString secure;
    } cases[] = {
        {1, "高级设置", "确认", "设置为安全DNS(114.114.114.119,114.114.115.119)"},
        {2, "Advanced settings", "OK", "Set to security DNS(114.114.114.119,114.114.115.119)"},
        {3, QString::fromStdString(settings::ToTraditional("高级设置")), "確認",
         QString::fromStdString(
             settings::ToTraditional("设置为安全DNS(114.114.114.119,114.114.115.119)"))},
    };
    for (const auto& c : cases) {
        rig.state.UiLanguage = c.language;
        auto form = rig.dialog(false);
        form->FormShow();
        EXPECT_EQ(form->windowTitle(), c.title);
        EXPECT_EQ(form->sButton1->text(), c.confirm);
        EXPECT_EQ(form->sRadioButton5->text(), c.secure);
        // Each control must be at least as wide as its size hint and must end inside the dialog.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 form->sRadioButton5, form->sRadioButton6, form->taskmincheckBox, form->sButton1}) {
            EXPECT_GE(control->width(), control->sizeHint().width())
                << control->objectName().toStdString();
            // Maps the control's top-right corner into dialog coordinates.
            EXPECT_LE(control->mapTo(form.get(), QPoint(control->width(), 0)).x(), form->width());
        }
        EXPECT_LE(form->dnsiptxt->x(), form->sGroupBox5->width());
        // The text box sits inside group 5, to the right of the custom-list button.
        EXPECT_GT(form->dnsiptxt->x(), form->sRadioButton6->geometry().right());
    }
}

// --- start and wiring ---

TEST(MainWindowStart, StoredTrayOptionTakesEffectBeforeTheLogin) {
    MainRig rig;
    rig.state.loggedIn = false;
    rig.registry.writeFlag(platform::RegistryRoot::CurrentUser, kUserKey, "taskmincheck", 1);
    rig.window = std::make_unique<ui::Tfrmmain>(*rig.context);
    std::string atLogin;
    bool seen = false;
    // A parentless timer polls every 10 ms. It is started before FormCreate so a tick can reach
    // the login window once that window is the active modal widget.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* login = qobject_cast<ui::Tfrmlogin*>(QApplication::activeModalWidget());
        // The flag makes a tick act only once, even when more ticks arrive before the timer is
        // gone.
        if (!login || seen) return;
        seen = true;
        // Reads the tray option while the login window is up, before any login has happened.
        atLogin = rig.window->clientSettings().minimizeOnConnect;
        login->edt_user->setText("demo");
        login->edt_pass->setText("demo123");
        login->btn_login->click();
        // deleteLater, because the timer is still inside its own timeout signal.
        timer->deleteLater();
    });
    timer->start(10);
    ASSERT_TRUE(rig.window->FormCreate());
    EXPECT_EQ(atLogin, "2");
}

// Every button and menu item a person can click has a handler. The items the window's
// design gives no action, all hidden, are the only ones left out.
TEST(ControlsWired, EveryButtonAndMenuItemOfTheLoginAndMainWindowsHasAHandler) {
    MainRig rig;
    ui::Tfrmmain& window = rig.open();
    ui::Tfrmlogin login(*rig.context, &window);
    // Menu items the design leaves without an action, all hidden; they are skipped by object name.
    const std::set<QString> designedWithoutAction{"N10", "V1", "A1", "N12", "N13"};

    const QMetaMethod clicked = QMetaMethod::fromSignal(&QAbstractButton::clicked);
    // The check itself: an item in a menu with no handler reads as unwired, one with a
    // handler as wired.
    QMenu probeMenu;
    QAction* bare = probeMenu.addAction("bare");
    ASSERT_FALSE(SignalPeek::handled(bare));
    QObject::connect(bare, &QAction::triggered, [] {});
    ASSERT_TRUE(SignalPeek::handled(bare));
    std::vector<std::string> unwired;
    // Every push button of the login window must have a clicked connection.
    for (QPushButton* button : login.findChildren<QPushButton*>())
        if (!SignalPeek::connected(button, clicked))
            unwired.push_back("login " + button->objectName().toStdString());
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        // Main-window buttons count only when visible and placed within the window's area.
        if (!button->isVisibleTo(&window)) continue;
        const QRect place(button->mapTo(&window, QPoint(0, 0)), button->size());
        if (!window.rect().intersects(place)) continue;  // a store of values, never seen
        if (!SignalPeek::connected(button, clicked))
            unwired.push_back("main " + button->objectName().toStdString());
    }
    std::vector<QAction*> items;
    const ui::MainWindowForm& form = window.form();
    // The items of these menus, the line menu included, are collected together.
    for (QMenu* menu : {form.N2, form.H1, form.O1, form.taskmenu1, window.lines().linemenu})
        for (QAction* action : menu->actions()) items.push_back(action);
    for (QAction* action : items) {
        // An item that opens a submenu needs no handler of its own.
        if (action->isSeparator() || action->menu()) continue;  // a submenu opens itself
        if (designedWithoutAction.count(action->objectName())) continue;
        if (!SignalPeek::handled(action))
            unwired.push_back("menu " + action->objectName().toStdString());
    }
    // On failure this prints the object names of the unwired controls.
    EXPECT_TRUE(unwired.empty()) << ::testing::PrintToString(unwired);
}

}  // namespace
