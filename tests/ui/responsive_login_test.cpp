// The login window against a backend that does not answer: the window stays responsive,
// 关闭 ends the program at once, and a node check that times out names the service.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "devbackend/server/dev_backend.h"
#include "integration/login_fixture.h"
#include "ui/exchange_runner.h"
#include "ui/login_ui_fixture.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/start_sequence.h"

namespace norvak::test {
namespace {

using devbackend::ScriptedReply;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

ScriptedReply hangingNodeCheck() {
    ScriptedReply r;
    r.exchange = "netcheck";
    r.kind = ScriptedReply::Kind::hang;
    r.times = 2;  // the check host and the fallback
    return r;
}

// The rig's context with its requests run through an exchange runner.
struct ResponsiveRig {
    UiRig rig;
    ui::ExchangeRunner runner;
    std::unique_ptr<platform::HttpClient> http;
    std::unique_ptr<ui::UiContext> context;

    explicit ResponsiveRig(std::shared_ptr<platform::HttpClient> inner) {
        http = ui::responsiveHttp(std::move(inner), runner);
        context = std::make_unique<ui::UiContext>(ui::UiContext{rig.state,
                                                                rig.registry,
                                                                *http,
                                                                rig.dialogs,
                                                                rig.shell,
                                                                rig.secrets,
                                                                rig.backend.endpoints(),
                                                                {},
                                                                {}});
        context->exchanges = &runner;
        context->ports = &rig.ports;
    }
};

// Longest gap between the ticks of a 10 ms timer on the user-interface thread.
class StallProbe {
  public:
    StallProbe() {
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
    }
    void start() {
        clock_.start();
        timer_.start(10);
    }
    void stop() { timer_.stop(); }
    qint64 longestGapMs() const { return longest_; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

ui::Tfrmlogin* activeLogin() {
    return qobject_cast<ui::Tfrmlogin*>(QApplication::activeModalWidget());
}

TEST(ResponsiveLogin, HangingNodeCheckKeepsTheWindowLiveAndCloseEndsTheProgram) {
    ResponsiveRig r(std::make_shared<platform::CurlHttpClient>());  // the 30 s read limit
    ASSERT_TRUE(r.rig.control->script(hangingNodeCheck()));
    StallProbe probe;
    QElapsedTimer sinceClose;
    QElapsedTimer waited;
    bool submitted = false;
    bool inputsLockedDuringWait = false;
    bool busyCursor = false;
    whenReady([&] {
        ui::Tfrmlogin* login = activeLogin();
        // The notice window opens a second after the login window; its building is window
        // work, not a backend wait, so the probe starts after it.
        if (!login || login->noticeWindowShown != "2") return false;
        if (!submitted) {
            EXPECT_EQ(login->focusWidget(), login->edt_user);  // where typing goes
            login->edt_user->setText("demo");
            login->edt_pass->setText("demo123");
            submitted = true;
            // The click runs the attempt, which waits inside this timer's slot otherwise.
            QTimer::singleShot(0, login->btn_login, &QPushButton::click);
            return false;
        }
        if (!r.runner.waiting()) return false;
        if (!waited.isValid()) probe.start();
        // Half a second of the wait under the probe, then 关闭.
        if (!waited.isValid()) waited.start();
        if (waited.elapsed() < 500) return false;
        inputsLockedDuringWait = !login->btn_login->isEnabled() && !login->edt_user->isEnabled() &&
                                 login->btn_exit->isEnabled();
        busyCursor = QApplication::overrideCursor() &&
                     QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        probe.stop();
        sinceClose.start();
        login->btn_exit->click();
        return true;
    });
    EXPECT_EQ(ui::runProgram(*r.context), 0);
    const qint64 closeToEnd = sinceClose.elapsed();

    EXPECT_TRUE(submitted);
    EXPECT_LT(probe.longestGapMs(), 100);
    EXPECT_LT(closeToEnd, 1000);
    EXPECT_TRUE(inputsLockedDuringWait);
    EXPECT_TRUE(busyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(r.rig.state.loggedIn);
    EXPECT_TRUE(r.rig.dialogs.shown.empty());  // closed: no message after the fact
}

TEST(ResponsiveLogin, NodeCheckTimeOutNamesTheService) {
    // Read time-outs capped to 300 ms, so both node check hosts time out quickly.
    auto capped = std::make_shared<CappedTimeoutHttp>();
    capped->capReadTimeouts(std::chrono::milliseconds(300));
    ResponsiveRig r(capped);
    ASSERT_TRUE(r.rig.control->script(hangingNodeCheck()));
    ui::Tfrmmain main(*r.context);
    ui::Tfrmlogin login(*r.context, &main);
    login.edt_user->setText("demo");
    login.edt_pass->setText("demo123");
    login.btn_loginClick();

    ASSERT_EQ(r.rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.rig.dialogs.shown[0].text,
              "Norvak服务没有应答（节点检查超时或被拒绝），请检查网络连接或稍后再试");
    EXPECT_FALSE(r.rig.state.loggedIn);
    EXPECT_TRUE(login.btn_login->isEnabled());
}

}  // namespace
}  // namespace norvak::test
