// Every wait on the backend is visible while it runs: with the requests run as the program
// runs them (off the user-interface thread), each exchange is made to hang, and the window
// the user works in shows the busy cursor and a strip naming the exchange with the seconds
// waited; the exchanges that may be cancelled offer it, and every wait ends in a message
// that says what to do.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include "service/account_texts.h"
#include "service/login_texts.h"
#include "ui/account_windows.h"
#include "ui/busy_indicator.h"
#include "ui/main_window_connection.h"
#include "ui/main_window_lines.h"
#include "ui/sim_window_rig.h"
#include "ui/window_texts.h"

namespace norvak::test {
namespace {

using namespace std::chrono_literals;
using devbackend::ScriptedReply;
using ui::BusyIndicator;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

const char* kData = R"({
  "node": {"serviceIp": "127.0.0.1", "version": "2.0", "level": "1", "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "有效期至2027-12-31"}],
  "areas": [{"name": "香港", "lines": [
    {"name": "香港-01", "address": "127.0.1.1", "marknum": "1", "l2tpstatus": "1", "mode": "0"},
    {"name": "香港-Fast-03", "address": "127.0.1.3", "marknum": "2", "l2tpstatus": "1", "mode": "0"}
  ]}]
})";

QString wording(const settings::Wording& text) {
    return QString::fromStdString(settings::PickWording(1, text));
}

struct BusyRig : SimWindowRig {
    // Read time-outs capped, so the exchanges that cannot be cancelled end by themselves,
    // yet after the wait counts as long.
    BusyRig() : SimWindowRig(kData) { runExchangesAsTheProgramDoes(3000ms); }

    void hang(const char* exchange, int times = 1) {
        ScriptedReply reply;
        reply.exchange = exchange;
        reply.kind = ScriptedReply::Kind::hang;
        reply.times = times;
        backend.script().add(reply);
    }
    // A login through a shown login window; false when it did not succeed.
    bool logInThroughWindow() {
        openWindow();
        ui::Tfrmlogin login(*context, main.get());
        login.show();
        login.edt_user->setText("demo");
        login.edt_pass->setText("demo123");
        login.btn_loginClick();
        return state.loggedIn;
    }
    // The main window logged in, shown and initialised, its connection built.
    void openLoggedIn() {
        openWindow();
        ASSERT_NO_FATAL_FAILURE(logIn());
    }
    bool told(const settings::Wording& text) const {
        for (const auto& box : dialogs.shown)
            if (box.text == settings::PickWording(1, text)) return true;
        return false;
    }
};

// What the user saw while the wait ran.
struct Seen {
    bool shown = false;
    QString text;
    QString seconds;
    bool cancelOffered = false;
    bool busyCursor = false;
    bool connectLocked = false;
};

// Watches `indicator()` until it shows the wait (and, with `long`, the seconds waited),
// records what it showed, then runs `act` (the cancel, or nothing: the time-out ends it).
void watch(BusyRig& rig, Seen& seen, bool counted, std::function<BusyIndicator*()> indicator,
           std::function<void(BusyIndicator&)> act) {
    whenReady([&rig, &seen, counted, indicator, act] {
        BusyIndicator* busy = indicator();
        if (!busy || !busy->isVisible() || (counted && busy->seconds->text().isEmpty()))
            return false;
        seen.shown = true;
        seen.text = busy->text->text();
        seen.seconds = busy->seconds->text();
        seen.cancelOffered = busy->cancel->isVisible();
        seen.busyCursor = QApplication::overrideCursor() &&
                          QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        seen.connectLocked = rig.main && !rig.main->form().btn_conn->isEnabled();
        act(*busy);
        return true;
    });
}

BusyIndicator* activeLoginIndicator() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* login = qobject_cast<ui::Tfrmlogin*>(top); login && login->isVisible())
            return login->busy;
    return nullptr;
}

struct BusyCase {
    const char* name;
    const char* exchange;
    int times;                             // the hosts it is tried on
    std::function<void(BusyRig&)> before;  // up to the moment the exchange starts
    std::function<BusyIndicator*(BusyRig&)> indicator;
    std::function<void(BusyRig&)> start;
    const settings::Wording* waitText;
    bool counted;  // the wait outlasts the point where its seconds are shown
    bool cancelOffered;
    // How the user ends the wait (null: it ends by the time-out).
    std::function<void(BusyRig&, BusyIndicator&)> cancel;
    std::function<void(BusyRig&)> after;
};

std::vector<BusyCase> busyCases() {
    namespace texts = ui::window_texts;
    namespace login = service::login_texts;
    auto mainIndicator = [](BusyRig& rig) { return rig.main->form().busy; };
    auto clickCancel = [](BusyRig&, BusyIndicator& busy) { busy.cancel->click(); };
    auto loggedIn = [](BusyRig& rig) { ASSERT_NO_FATAL_FAILURE(rig.openLoggedIn()); };
    return {
        {"node check",
         "netcheck",
         2,
         {},
         [](BusyRig&) { return activeLoginIndicator(); },
         [](BusyRig& rig) { EXPECT_FALSE(rig.logInThroughWindow()); },
         &texts::kWaitNodeCheck,
         true,
         false,
         {},
         [](BusyRig& rig) { EXPECT_TRUE(rig.told(login::kServiceNoAnswer)); }},
        {"user check",
         "usercheck",
         2,
         {},
         [](BusyRig&) { return activeLoginIndicator(); },
         [](BusyRig& rig) { EXPECT_FALSE(rig.logInThroughWindow()); },
         &texts::kWaitUserCheck,
         false,
         false,
         {},
         [](BusyRig& rig) { EXPECT_TRUE(rig.told(login::kUnreachable)); }},
        {"line list at the login",
         "vpnlist",
         1,
         {},
         [](BusyRig&) { return activeLoginIndicator(); },
         [](BusyRig& rig) { EXPECT_TRUE(rig.logInThroughWindow()); },
         &texts::kWaitLineList,
         true,
         true,
         clickCancel,
         [](BusyRig& rig) {
             // The main window comes up without lines and says what to do.
             rig.main->show();
             rig.state.mainInitPending = "2";
             rig.main->mainshowTimer();
             QLabel* placeholder = rig.main->lines().placeholder;
             EXPECT_TRUE(placeholder->isVisible());
             EXPECT_EQ(placeholder->text(), wording(texts::kNoLines));
             EXPECT_NE(placeholder->text().indexOf(QString::fromUtf8("刷新线路")), -1);
         }},
        {"line list refresh", "flushvpnlist", 1, loggedIn, mainIndicator,
         [](BusyRig& rig) { rig.main->form().N14->trigger(); }, &texts::kWaitLineListRefresh, true,
         true, clickCancel,
         [](BusyRig& rig) {
             EXPECT_TRUE(rig.told(texts::kRefreshCancelled));
             EXPECT_FALSE(rig.told(settings::Wording{"无法更新服务器列表，请稍后再试", ""}));
             EXPECT_EQ(rig.main->lines().vt1->model()->rowCount(), 2);  // the old list stays
             EXPECT_TRUE(rig.main->form().btn_conn->isEnabled());
         }},
        {"ipcheck",
         "ipcheck",
         1,
         [](BusyRig& rig) {
             ASSERT_NO_FATAL_FAILURE(rig.openLoggedIn());
             QTreeView* tree = rig.main->lines().vt1;
             tree->setCurrentIndex(tree->model()->index(1, 0));  // 香港-Fast-03, issued lines
             rig.main->lines().vt1Click();
         },
         mainIndicator,
         [](BusyRig& rig) { rig.main->form().btn_conn->click(); },
         &texts::kWaitIpCheck,
         true,
         false,
         {},
         [](BusyRig& rig) {
             EXPECT_EQ(rig.main->form().statuslabel->text(),
                       QString::fromUtf8("服务器繁忙或此时网络质量差，请更换线路或稍后再试"));
             EXPECT_FALSE(rig.main->connected());
         }},
        {"recharge", "recharge", 1, loggedIn,
         [](BusyRig&) -> BusyIndicator* {
             auto* window = qobject_cast<ui::TForm3*>(QApplication::activeModalWidget());
             return window ? window->findChild<BusyIndicator*>() : nullptr;
         },
         [](BusyRig& rig) {
             whenReady([] {
                 auto* window = qobject_cast<ui::TForm3*>(QApplication::activeModalWidget());
                 if (!window) return false;
                 window->field("UserID")->setText("demo");
                 window->field("Upassword")->setText("demo123");
                 window->field("mycardid")->setText("123456789012345678");
                 window->field("mycardpass")->setText("abcdefabcdef");
                 QTimer::singleShot(0, window->sButton1, &QPushButton::click);
                 return true;
             });
             rig.main->form().N3->trigger();
         },
         &texts::kWaitRecharge, false, false,
         // The window's own 取消 stops the wait and closes the window.
         [](BusyRig&, BusyIndicator& busy) {
             auto* window = qobject_cast<ui::TForm3*>(busy.window());
             EXPECT_TRUE(window->sButton2->isEnabled());
             EXPECT_FALSE(window->sButton1->isEnabled());
             window->sButton2->click();
         },
         [](BusyRig& rig) {
             EXPECT_TRUE(rig.told(texts::kAccountPostCancelled));
             EXPECT_FALSE(rig.told(service::account_texts::kRechargeFailed));
         }},
    };
}

TEST(BusyState, EachExchangeShowsItsWaitOffersCancelWhereAllowedAndEndsInAMessage) {
    for (const BusyCase& c : busyCases()) {
        SCOPED_TRACE(c.name);
        BusyRig rig;
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before(rig));
        }
        rig.hang(c.exchange, c.times);
        Seen seen;
        watch(
            rig, seen, c.counted, [&rig, &c] { return c.indicator(rig); },
            [&rig, &c](BusyIndicator& busy) {
                if (c.cancel) c.cancel(rig, busy);
            });
        c.start(rig);

        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, wording(*c.waitText));
        if (c.counted) {
            EXPECT_TRUE(seen.seconds.startsWith(QString::fromUtf8("已等待 ")))
                << seen.seconds.toStdString();
        }
        EXPECT_EQ(seen.cancelOffered, c.cancelOffered);
        EXPECT_TRUE(seen.busyCursor);
        EXPECT_TRUE(seen.connectLocked || !c.before);  // the main window's connect waits too
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(!rig.main || !rig.main->form().busy->isVisible());
        ASSERT_NO_FATAL_FAILURE(c.after(rig));
    }
}

}  // namespace
}  // namespace norvak::test
