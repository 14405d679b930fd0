// Hostile replies of the stand-in backend through the windows offscreen, with real HTTP on
// loopback: each ends in the exchange's own message or a normal result, within its
// deadline (timer probe), with the process's memory bounded and no request repeated.
#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "build_settings.h"
#include "connection/connect_rules.h"
#include "connection/connection_controller.h"
#include "connection/connection_texts.h"
#include "connection/l2tp_setup.h"
#include "devbackend/server/dev_backend.h"
#include "platform/linux/file_registry.h"
#include "platform/platform.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"
#include "service/endpoints.h"
#include "service/login_texts.h"
#include "ui/login_ui_fixture.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/main_window_connection.h"
#include "ui/main_window_lines.h"
#include "ui/sim_window_rig.h"
#include "util/label_text.h"

namespace norvak::test {
namespace {

using namespace std::chrono_literals;
using devbackend::ScriptedReply;
using std::chrono::milliseconds;
using Kind = ScriptedReply::Kind;

// Registers the gtest environment at static initialisation, before any test runs; gtest takes
// ownership of the object, and the pointer exists only so the call has somewhere to go.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// The backend's data for every rig here: one account demo/demo123 and one area with two lines. The
// connect flows use 香港-Fast-03. The refresh case counts on this single area still being there, and
// the interval test expects this node's 218000 back.
const char* kData = R"({
  "node": {"serviceIp": "127.0.0.1", "version": "2.0", "level": "1", "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "有效期至2027-12-31"}],
  "areas": [{"name": "香港", "lines": [
    {"name": "香港-01", "address": "127.0.1.1", "marknum": "1", "l2tpstatus": "1", "mode": "0"},
    {"name": "香港-Fast-03", "address": "127.0.1.3", "marknum": "2", "l2tpstatus": "1", "mode": "0"}
  ]}]
})";

// Ceiling in MiB: on the peak while the huge account text is shown, and on the resident size after
// every hostile case.
constexpr std::size_t kResidentLimitMb = 300;

// Reads /proc/self/status word by word until a word equals `field`, colon included. It then reads
// the number after it, which is in kB, and truncates to MiB: 307199 kB gives 299. Returns 0 when
// the field never appears.
std::size_t statusMb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == field) {
            std::size_t kb = 0;
            status >> kb;
            return kb / 1024;
        }
    return 0;
}

std::size_t residentMb() {
    return statusMb("VmRSS:");
}

// The process's peak resident memory since the last resetPeakResident().
std::size_t peakResidentMb() {
    return statusMb("VmHWM:");
}

// Writing 5 to clear_refs resets VmHWM to the current resident size, so a later peakResidentMb
// sees only what happened after this call.
void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The longest time the event loop went without running a 10 ms timer.
class StallProbe {
  public:
    // The timer only fires when this thread's event loop runs. The gap between ticks is therefore
    // how long the loop was blocked, counted from construction.
    StallProbe() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(10);
        last_ = Clock::now();
    }
    // The extra tick counts a stall that is still under way. After a tick at t=0 and a 3 s
    // blocking call that returned without running the loop, longest_ would otherwise stay near 10
    // ms.
    milliseconds longest() {
        tick();
        return longest_;
    }

  private:
    using Clock = std::chrono::steady_clock;
    void tick() {
        auto now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration_cast<milliseconds>(now - last_));
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    milliseconds longest_{0};
};

// The main window on simulated dial-up, routes, DNS and clock; real HTTP to the backend.
struct HostileRig : SimWindowRig {
    // Every case builds a fresh rig, so scripted replies and the request log never carry over from
    // one case to the next.
    HostileRig() : SimWindowRig(kData) { openWindow(); }

    void script(Kind kind, const std::string& exchange, std::optional<std::string> text = {},
                milliseconds delay = 0ms, std::size_t size = 0, int times = 1) {
        // Fills one ScriptedReply for the named exchange from the arguments, unchanged, and adds
        // it to the backend's script.
        ScriptedReply reply;
        reply.exchange = exchange;
        reply.kind = kind;
        reply.text = std::move(text);
        reply.delay = delay;
        reply.size = size;
        reply.times = times;
        backend.script().add(reply);
    }

    // Logs in through the login window (closed again when the attempt failed); the main
    // window's one-time initialisation runs only when asked.
    bool logIn(bool initialise = true) {
        // The callback reports false until a login window is the active modal widget. If the click
        // leaves the state logged out, reject ends the modal window, so FormCreate can return
        // instead of waiting for more input.
        whenReady([this] {
            auto* login = qobject_cast<ui::Tfrmlogin*>(QApplication::activeModalWidget());
            if (!login) return false;
            login->edt_user->setText("demo");
            login->edt_pass->setText("demo123");
            login->btn_login->click();
            if (!state.loggedIn) login->reject();
            return true;
        });
        // When FormCreate returns false, the main window is neither shown nor initialised.
        if (!main->FormCreate()) return false;
        main->show();
        if (initialise) main->mainshowTimer();
        return true;
    }
    // Searches column 0 of vt1's model row by row for an exact display text. It then selects the
    // row and calls vt1Click as a click would. FAIL() only leaves this helper, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void pickLine(const QString& name) {
        QAbstractItemModel* model = main->lines().vt1->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QModelIndex index = model->index(row, 0);
            if (model->data(index).toString() != name) continue;
            main->lines().vt1->setCurrentIndex(index);
            main->lines().vt1Click();
            return;
        }
        FAIL() << "no row " << name.toStdString();
    }
    // Connects to the line whose credentials the backend issues (ipcheck, reports).
    void connectIssuedLine() {
        ASSERT_NO_FATAL_FAILURE(pickLine(QString::fromUtf8("香港-Fast-03")));
        main->form().btn_conn->click();
        // Gives the simulated dial 2 s to complete, then runs the status timer by hand so the
        // controller notices the connection.
        advance(2000ms);
        c().dialupstatusTimer();
        ASSERT_TRUE(main->connected());
    }
    // Moving the clock alone delivers nothing. deliverDue then hands over the dial-up events whose
    // time has come, so the order matters.
    void advance(milliseconds step) {
        clock->advance(step);
        dialUp->deliverDue();
    }
    connection::ConnectionController& c() { return main->connection()->controller(); }
    // Counts by exact path over every request the backend has recorded since the rig started.
    // Callers take differences around the action they measure.
    std::size_t requestsTo(std::string_view path) {
        std::size_t count = 0;
        for (const auto& request : backend.script().requests())
            if (request.path == path) ++count;
        return count;
    }
    // Exact comparison with the wording picked with 1, so a dialog carrying extra text after it
    // does not count.
    bool told(const settings::Wording& wording) {
        for (const auto& box : dialogs.shown)
            if (box.text == settings::PickWording(1, wording)) return true;
        return false;
    }
    std::string status() { return main->form().statuslabel->text().toStdString(); }
};

// The user action each case triggers once its setup is done.
enum class Flow { login, connect, report, stop, refresh };

struct HostileCase {
    const char* name;
    Flow flow;
    Kind kind;
    const char* exchange;
    std::optional<std::string> text;
    milliseconds delay;
    std::size_t size;
    int times;
    std::string_view path;  // whose requests are counted
    std::size_t requests;
    milliseconds deadline;  // the exchanges' read time-outs and allowances together
    std::function<void(HostileRig&)> outcome;
};

// PlainText makes the label show backend markup as literal characters rather than rendering it.
void expectLoggedInWithAccountText(HostileRig& rig, const std::string& text) {
    EXPECT_TRUE(rig.state.loggedIn);
    EXPECT_EQ(rig.main->form().userlabel->text().toStdString(), "用户名：demo  " + text);
    EXPECT_EQ(rig.main->form().userlabel->textFormat(), Qt::PlainText);
}

// The 40-byte body the dripping cases send.
const std::string kDrippedInfo(40, 'x');

// An account text just under the reply size cap.
constexpr std::size_t kHugeAccountText = platform::HttpClient::kMaxBodyBytes - (1 << 20);

// Each entry lists, in order: name, flow, reply kind, exchange, text, delay, size, times, counted
// path, expected new requests, deadline and outcome check.
std::vector<HostileCase> hostileCases() {
    namespace paths = service::paths;
    return {
        {"user check rich text", Flow::login, Kind::text, "usercheck", "<img src=/dev/zero>有效期",
         0ms, 0, 1, paths::kUserCheck, 1, 3s,
         [](HostileRig& rig) { expectLoggedInWithAccountText(rig, "<img src=/dev/zero>有效期"); }},
        // In this rig the request and the decoding of its 15 MiB run on the window's thread
        // (the program's requests run on a worker): the deadline is theirs. What the label
        // costs is measured once it is shown.
        {"user check of 15 MiB",
         Flow::login,
         Kind::size,
         "usercheck",
         {},
         0ms,
         kHugeAccountText,
         1,
         paths::kUserCheck,
         1,
         5s,
         [](HostileRig& rig) {
             EXPECT_TRUE(rig.state.loggedIn);
             // Shown: the label laid out and painted, with the window's thread free again
             // at once, and the memory it took bounded.
             resetPeakResident();
             // Built here, the probe measures only the label's layout and painting, not the login
             // before it.
             StallProbe probe;
             rig.main->form().userlabel->adjustSize();
             rig.main->repaint();
             // Lets the probe's timer and any pending paint events run.
             QApplication::processEvents();
             EXPECT_LT(probe.longest(), 1s);
             EXPECT_LT(peakResidentMb(), kResidentLimitMb);
             // The label gets what it can show, cut at a character and marked as cut.
             const std::string label = rig.main->form().userlabel->text().toStdString();
             const std::string lead = "用户名：demo  xxxxxxxx";
             EXPECT_EQ(label.substr(0, lead.size()), lead);
             // The ellipsis is one character, three bytes in UTF-8, which the byte bound below
             // includes.
             EXPECT_TRUE(label.ends_with("…"));
             EXPECT_LE(label.size(),
                       std::string("用户名：demo  ").size() + util::kMaxLabelTextBytes);
             // The stored account text is already cut, not just the label showing it.
             EXPECT_LE(rig.state.accountInfo.size(), util::kMaxLabelTextBytes);
         }},
        {"user check dripping on both hosts", Flow::login, Kind::drip, "usercheck", kDrippedInfo,
         200ms, 0, 2, paths::kUserCheck, 2, 6s,
         [](HostileRig& rig) {
             // Times 2 with two counted requests: one usercheck per host. Both dripping past their
             // deadline end the login with the unreachable message.
             EXPECT_FALSE(rig.state.loggedIn);
             EXPECT_TRUE(rig.told(service::login_texts::kUnreachable));
         }},
        {"line list over the size cap",
         Flow::login,
         Kind::size,
         "vpnlist",
         {},
         0ms,
         platform::HttpClient::kMaxBodyBytes + 1,
         1,
         paths::kLineList,
         1,
         3s,
         [](HostileRig& rig) {
             EXPECT_TRUE(rig.state.loggedIn);  // an empty list still completes the login
             // One byte over the cap yields no lines at all rather than a partial list.
             EXPECT_TRUE(rig.state.lineList.empty());
         }},
        {"line list of 100,000 areas",
         Flow::login,
         Kind::areas,
         "vpnlist",
         {},
         0ms,
         100000,
         1,
         paths::kLineList,
         1,
         3s,
         [](HostileRig& rig) {
             EXPECT_TRUE(rig.state.loggedIn);
             // All 100,000 areas are kept, and parsing them must fit the 3 s deadline.
             EXPECT_EQ(rig.state.lineList.areas().size(), 100000u);
         }},
        {"ipcheck dripping",
         Flow::connect,
         Kind::drip,
         "ipcheck",
         {},
         300ms,
         0,
         1,
         paths::kIpCheck,
         1,
         5s,
         [](HostileRig& rig) {
             // A dripping reply and a hanging one both end in the poor-network status with the
             // connect button enabled again.
             EXPECT_EQ(rig.status(), settings::PickWording(1, connection::texts::kNetworkPoor));
             EXPECT_TRUE(rig.main->form().btn_conn->isEnabled());
             EXPECT_FALSE(rig.main->connected());
         }},
        {"ipcheck hanging",
         Flow::connect,
         Kind::hang,
         "ipcheck",
         {},
         0ms,
         0,
         1,
         paths::kIpCheck,
         1,
         5s,
         [](HostileRig& rig) {
             EXPECT_EQ(rig.status(), settings::PickWording(1, connection::texts::kNetworkPoor));
             EXPECT_TRUE(rig.main->form().btn_conn->isEnabled());
         }},
        {"ipcheck rich text", Flow::connect, Kind::text, "ipcheck", "<b>x</b>", 0ms, 0, 1,
         paths::kIpCheck, 1, 5s,
         [](HostileRig& rig) {
             // Markup instead of the expected ipcheck answer counts as a failed query.
             EXPECT_TRUE(rig.told(connection::texts::kQueryFailed));
             EXPECT_TRUE(rig.main->form().btn_conn->isEnabled());
         }},
        {"status report dripping", Flow::report, Kind::drip, "statuscheck", kDrippedInfo, 200ms, 0,
         1, paths::kStatusCheck, 1, 3s,
         [](HostileRig& rig) { EXPECT_TRUE(rig.main->connected()); }},
        {"stop report dripping", Flow::stop, Kind::drip, "stopcheck", kDrippedInfo, 200ms, 0, 1,
         paths::kStopCheck, 1, 3s,
         [](HostileRig& rig) {
             EXPECT_FALSE(rig.main->connected());
             EXPECT_TRUE(rig.main->form().btn_conn->isEnabled());
         }},
        {"refresh over the size cap",
         Flow::refresh,
         Kind::size,
         "flushvpnlist",
         {},
         0ms,
         platform::HttpClient::kMaxBodyBytes + 1,
         1,
         paths::kLineListRefresh,
         1,
         3s,
         [](HostileRig& rig) {
             // Compared against the literal message text, not a wording lookup.
             bool told = false;
             for (const auto& box : rig.dialogs.shown)
                 told = told || box.text == "无法更新服务器列表，请稍后再试";
             EXPECT_TRUE(told);
             EXPECT_EQ(rig.state.lineList.areas().size(), 1u);  // the old list stays
         }},
    };
}

TEST(HostileReplies, EndInTheirMessageOrANormalResultWithinTheDeadline) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        HostileRig rig;
        // Setup runs before scripting, so the hostile reply meets the flow under test and not the
        // setup's own exchanges, such as the ipcheck that connectIssuedLine sends.
        if (c.flow != Flow::login) {
            ASSERT_TRUE(rig.logIn());
            if (c.flow == Flow::report || c.flow == Flow::stop) {
                ASSERT_NO_FATAL_FAILURE(rig.connectIssuedLine());
            }
            if (c.flow == Flow::connect) {
                ASSERT_NO_FATAL_FAILURE(rig.pickLine(QString::fromUtf8("香港-Fast-03")));
            }
        }
        // Taken after setup, so only requests caused by the action below are counted.
        const std::size_t requestsBefore = rig.requestsTo(c.path);
        rig.script(c.kind, c.exchange, c.text, c.delay, c.size, c.times);

        resetPeakResident();
        // Created just before the action, so the stall measured is the action's own.
        StallProbe probe;
        switch (c.flow) {
            case Flow::login:
                rig.logIn(false);  // the area bar of a huge list is not what is measured
                break;
            case Flow::connect:
                rig.main->form().btn_conn->click();
                break;
            case Flow::report:
                // The report timer's handler is called directly rather than waiting for its
                // interval.
                rig.c().statuscheck1Timer();
                break;
            case Flow::stop:
                rig.main->form().btn_disconn->click();
                break;
            case Flow::refresh:
                rig.main->lines().RefreshLineList();
                break;
        }
        // The deadlines of the exchanges, with room for a busy machine.
        EXPECT_LT(probe.longest(), c.deadline + 2s);
        c.outcome(rig);
        // Checks that no request was repeated beyond the case's count, on top of what setup had
        // already sent.
        EXPECT_EQ(rig.requestsTo(c.path) - requestsBefore, c.requests);
        EXPECT_LT(residentMb(), kResidentLimitMb);
    }
}

TEST(HostileReplies, StatusIntervalFromTheNodeCheckIsBounded) {
    // Expected intervals: 1 is raised to 15000. A negative value, one beyond any integer and a
    // non-number all give 218000, the same as kData's node interval. 60000 is kept unchanged.
    const std::pair<const char*, int> cases[] = {
        {"1", 15000},    {"-1", 218000},   {"99999999999999999999", 218000},
        {"abc", 218000}, {"60000", 60000},
    };
    for (const auto& [interval, expected] : cases) {
        SCOPED_TRACE(interval);
        HostileRig rig;
        const std::string host = rig.backend.host(devbackend::Role::check);
        // The interval is the fourth dash-separated field of the reply's second bar-separated
        // part: with "60000" that part reads 2.0-1-x-60000. The check host appears in the third
        // and fourth parts.
        rig.script(Kind::text, "netcheck",
                   "127.0.0.1-127.0.0.1|2.0-1-x-" + std::string(interval) + "|" + host +
                       "|(http://" + host + "/download.html)|z");
        ASSERT_TRUE(rig.logIn());
        ASSERT_NO_FATAL_FAILURE(rig.connectIssuedLine());
        // Read after the connect, once the controller has taken the interval from the node check.
        EXPECT_EQ(rig.c().timers().statuscheck.interval(), expected);
    }
}

TEST(HostileReplies, HeldEnterWhileConnectingSendsOneIpcheck) {
    HostileRig rig;
    ASSERT_TRUE(rig.logIn());
    ASSERT_NO_FATAL_FAILURE(rig.pickLine(QString::fromUtf8("香港-Fast-03")));
    rig.main->setFocus();
    // A held key: one press and its repeats, queued before the first is handled; the
    // repeats and a second press arrive while the procedure lets messages through.
    auto press = [&](bool repeat) {
        // postEvent only queues the event, so all presses sit in the queue before any of them is
        // handled.
        QCoreApplication::postEvent(rig.main.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return,
                                                                  Qt::NoModifier, "\r", repeat));
    };
    press(false);
    // 32 events in all: a press, 30 repeats, then a second press.
    for (int i = 0; i < 30; ++i) press(true);
    press(false);
    // Handles the whole queue; of the 32 events, only the first may reach the ipcheck.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.requestsTo(service::paths::kIpCheck), 1u);

    rig.advance(2000ms);
    rig.c().dialupstatusTimer();
    ASSERT_TRUE(rig.main->connected());
    press(false);  // connected: Enter is ignored
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.requestsTo(service::paths::kIpCheck), 1u);
    EXPECT_TRUE(rig.main->connected());
}

TEST(HostileInput, UndecryptableRememberedPasswordIsNotRemembered) {
    for (const char* damage : {"deleted", "damaged"}) {
        SCOPED_TRACE(damage);
        UiRig rig;
        rig.registry.writeFlag(platform::RegistryRoot::CurrentUser, "Software\\norvakredovi",
                               "savepassword", 1);
        rig.storeText("username", "demo");
        // Protected while the key is intact; the key is then deleted or overwritten, so this
        // ciphertext can no longer be decrypted.
        const std::string stored = rig.secrets.protect("demo123").value();
        rig.storeText("password", stored);
        if (std::string(damage) == "deleted") {
            std::filesystem::remove(rig.secrets.keyFile());
        } else {
            std::ofstream(rig.secrets.keyFile(), std::ios::trunc) << "not a key";
        }
        ui::Tfrmmain main(*rig.context);
        ui::Tfrmlogin login(*rig.context, &main);
        login.FormCreate();
        EXPECT_EQ(login.edt_user->text(), "demo");
        EXPECT_EQ(login.edt_pass->text(), "");  // never the stored ciphertext

        // Typed again, the password is what is sent.
        login.edt_pass->setText("demo123");
        login.btn_login->click();
        int sent = 0;
        // Counts every Upassword field across all recorded requests. Exactly one, holding the
        // typed text, means nothing else was sent in its place.
        for (const auto& request : rig.backend.script().requests())
            for (const auto& [name, value] : request.fields)
                if (name == "Upassword") {
                    ++sent;
                    EXPECT_EQ(value, "demo123");
                }
        EXPECT_EQ(sent, 1);
    }
}

TEST(HostileInput, DamagedSettingsFileIsToldOnce) {
    TempDir dir;
    const auto userFile = dir.file("user.reg");
    std::ofstream(userFile) << "this is not a registry file\n";
    // The user file is damaged and the machine file does not exist yet.
    platform::FileRegistry registry(userFile, dir.file("machine.reg"));
    UiRig rig;
    // A context like the rig's, but reading this registry instead of the rig's own.
    ui::UiContext context{
        rig.state, registry, rig.http, rig.dialogs, rig.shell, rig.secrets, rig.context->endpoints,
        {},        {}};
    context.ports = &rig.ports;
    ui::Tfrmmain main(context);
    ui::Tfrmlogin login(context, &main);
    login.FormCreate();
    login.show();
    const std::string lead = settings::PickWording(1, service::login_texts::kSettingsFileDamaged);
    // Matches by prefix because the message continues with the file names.
    auto toldCount = [&] {
        int count = 0;
        for (const auto& box : rig.dialogs.shown)
            if (box.text.rfind(lead, 0) == 0) ++count;
        return count;
    };
    // Polls the event loop in steps of up to 50 ms for at most 10 s, until the message appears.
    for (auto until = std::chrono::steady_clock::now() + 10s;
         toldCount() == 0 && std::chrono::steady_clock::now() < until;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(toldCount(), 1);
    // The damaged file is moved aside under a .damaged name.
    EXPECT_TRUE(std::filesystem::exists(dir.file("user.reg.damaged")));
    // All in the interface's language: no Latin letters but the file names'.
    for (const auto& box : rig.dialogs.shown) {
        if (box.text.rfind(lead, 0) != 0) continue;
        std::string rest = box.text;
        // Cuts every occurrence of both paths out of the text first, so the letter count covers
        // only the message's own words.
        for (const std::string& name : {dir.file("user.reg.damaged").string(), userFile.string()})
            for (auto at = rest.find(name); at != std::string::npos; at = rest.find(name))
                rest.erase(at, name.size());
        EXPECT_EQ(std::count_if(rest.begin(), rest.end(),
                                [](unsigned char c) { return std::isalpha(c); }),
                  0)
            << box.text;
    }

    // A second login window of the same run says nothing more.
    ui::Tfrmlogin second(context, &main);
    // A second window with the same context must not repeat the message already given in this run.
    second.FormCreate();
    second.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(toldCount(), 1);
    // Hidden before the windows go out of scope at the end of the test.
    login.hide();
    second.hide();
}

}  // namespace
}  // namespace norvak::test
