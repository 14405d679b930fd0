// The change-IP hot key on a real X server (an Xvfb of the test's own): xdotool presses
// the key while the main window is hidden, and the line changes; with the option switched
// off the key does nothing. Also the later starts of the program: `norvak --change-line`
// and a plain second start reach the running window through its instance channel.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include "connection/connection_controller.h"
#include "connection/l2tp_setup.h"
#include "connection/line_change.h"
#include "devbackend/server/dev_backend.h"
#include "platform/linux/desktop/x11_hot_keys.h"
#include "platform/linux/instance_lock.h"
#include "platform/random.h"
#include "platform/sim/sim_browser_data.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_host_resolver.h"
#include "platform/sim/sim_services.h"
#include "ui/instance_channel.h"
#include "ui/login_ui_fixture.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/main_window_connection.h"
#include "ui/main_window_fixture.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_options.h"
#include "ui/sim_window_rig.h"

extern char** environ;

namespace norvak::test {
namespace {

using namespace std::chrono_literals;

// An Xvfb started for this test program, and the QApplication on it (xcb).
class XvfbApplication : public ::testing::Environment {
  public:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,          "-screen",
                                         "0",    "800x600x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ASSERT_EQ(::posix_spawnp(&xvfb_, "Xvfb", nullptr, nullptr, argv.data(), environ), 0)
            << "Xvfb is missing: scripts/setup installs it";
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "norvak-hot-key-test";
        static char* appArgv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, appArgv);
    }
    void TearDown() override {
        app_.reset();
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
        }
    }

  private:
    pid_t xvfb_ = 0;
    std::unique_ptr<QApplication> app_;
};

const auto* const kX = ::testing::AddGlobalTestEnvironment(new XvfbApplication);

const char* kData = R"({
  "node": {"serviceIp": "127.0.0.1", "version": "2.0", "level": "1", "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "x"}],
  "areas": [{"name": "香港", "lines": [
    {"name": "香港-01", "address": "127.0.1.1", "onlinerate": "98%", "marknum": "1", "l2tpstatus": "1", "mode": "0"},
    {"name": "香港-02", "address": "127.0.1.2", "onlinerate": "90%", "marknum": "1", "l2tpstatus": "1", "mode": "0"}
  ]}]
})";

// Another X client holding a key grab on the root window.
class OtherClientGrab {
  public:
    explicit OtherClientGrab(xcb_keysym_t keysym) : connection_(xcb_connect(nullptr, nullptr)) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        if (codes && *codes != XCB_NO_SYMBOL)
            xcb_grab_key(connection_, 0, root, 0, codes[0], XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC);
        std::free(codes);
        xcb_key_symbols_free(symbols);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~OtherClientGrab() { xcb_disconnect(connection_); }

  private:
    xcb_connection_t* connection_;
};

// Runs a program with extra environment and waits for it while the event loop runs (the
// program may be talking to this very process).
int runProgram(const QString& program, const QStringList& arguments,
               const QStringList& environment) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : environment)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return -1;
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30s)) {
        process.kill();
        process.waitForFinished();
        return -2;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
}

QString norvakProgram() {
    return QCoreApplication::applicationDirPath() + "/../norvak";
}

// The logged-in main window on simulated dial-up with the real X11 hot key, the option
// ticked with F8 (as saved by an earlier run), and an instance channel of its own.
struct HotKeyRig : SimWindowRig {
    std::filesystem::path runtime;  // XDG_RUNTIME_DIR of the programs the test starts

    HotKeyRig() : SimWindowRig(kData) {
        ports.hotKeys = std::make_unique<platform::X11HotKeys>();
        registry.writeFlag(platform::RegistryRoot::CurrentUser, "Software\\norvakredovi",
                           "shortcutkeycheck", 1);
        registry.writeText(platform::RegistryRoot::CurrentUser, "Software\\norvakredovi",
                           "shortcutname", "F8");

        runtime = dir.path() / "runtime";
        std::filesystem::create_directories(runtime / "norvak");
        ::chmod(runtime.c_str(), 0700);
        ::chmod((runtime / "norvak").c_str(), 0700);
        channel = std::make_unique<ui::InstanceChannel>(
            QString::fromStdString((runtime / "norvak" / "instance.sock").string()));
        openWindow();
    }

    void logIn() {
        ASSERT_NO_FATAL_FAILURE(SimWindowRig::logIn());  // LoadMainOptions registers F8
        ASSERT_TRUE(main->options().shortcutkeycheck->isChecked());
        // The user's line: the first row of the tree.
        main->lines().vt1->setCurrentIndex(main->lines().vt1->model()->index(0, 0));
        main->lines().vt1Click();
        ASSERT_EQ(main->lines().IPAddrTxt->currentText(), QString::fromUtf8("香港-01"));
    }
    // The key through the X server, as a person presses it.
    void press(const char* keys) {
        ASSERT_EQ(runProgram("xdotool",
                             QStringList{"key", "--delay", "20"} + QString(keys).split(' '), {}),
                  0);
    }
    // A line change has run: the next line was dialled.
    bool changedTo(const char* line, int dials) {
        const bool dialled = waitUntil([&] { return dialUp->dialCount() == dials; }, 20s);
        EXPECT_EQ(main->lines().IPAddrTxt->currentText().toStdString(), line);
        return dialled;
    }
};

TEST(HotKeyX11, PressedWhileHiddenChangesTheLineAndNothingOnceSwitchedOff) {
    HotKeyRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.logIn());
    rig.main->minimizeToTray();
    rig.main->hide();  // no notification area under Xvfb: hidden all the same
    ASSERT_FALSE(rig.main->isVisible());

    ASSERT_NO_FATAL_FAILURE(rig.press("F8"));
    EXPECT_TRUE(rig.changedTo("香港-02", 1));
    EXPECT_TRUE(rig.main->onechangetime->isActive());

    // Switched off and saved: the key is released. A second key grabbed by the test says
    // when the X server has delivered everything pressed before it.
    rig.main->onechangetime->stop();
    rig.main->options().shortcutkeycheck->setChecked(false);
    ASSERT_TRUE(rig.main->settingsStore().SaveMainOptions(rig.main->mainOptions()));
    platform::X11HotKeys witness;
    bool witnessed = false;
    witness.setHandler([&] { witnessed = true; });
    ASSERT_EQ(witness.registerKey(0x78), platform::HotKeys::Result::Registered);  // F9
    ASSERT_NO_FATAL_FAILURE(rig.press("F8 F9"));
    ASSERT_TRUE(waitUntil([&] { return witnessed; }, 20s));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.dialUp->dialCount(), 1);
    EXPECT_FALSE(rig.main->onechangetime->isActive());  // not even the guard: no press came

    // A key another program holds is told, not silently ignored.
    OtherClientGrab other(0xffc7);  // F10
    rig.main->options().shortcutkeycheck->setChecked(true);
    rig.main->options().shortcutname->setCurrentText("F10");
    ASSERT_TRUE(rig.main->settingsStore().SaveMainOptions(rig.main->mainOptions()));
    ASSERT_FALSE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.dialogs.shown.back().text, "此热键已被其他程序占用，请选择其他热键：F10");
}

TEST(HotKeyX11, LaterStartsReachTheRunningWindow) {
    HotKeyRig rig;
    ASSERT_TRUE(rig.channel->listen());
    ASSERT_NO_FATAL_FAILURE(rig.logIn());
    const QString runtime = "XDG_RUNTIME_DIR=" + QString::fromStdString(rig.runtime.string());

    EXPECT_EQ(runProgram(norvakProgram(), {"--change-line"}, {runtime}), 0);
    EXPECT_TRUE(rig.changedTo("香港-02", 1));

    // A plain second start while this client holds the lock shows the window and ends.
    auto [outcome, lock] = platform::InstanceLock::tryAcquire(rig.runtime / "norvak");
    ASSERT_EQ(outcome, platform::InstanceLock::Outcome::Acquired);
    rig.main->hide();
    EXPECT_EQ(runProgram(norvakProgram(), {}, {runtime}), 0);
    EXPECT_TRUE(waitUntil([&] { return rig.main->isVisible(); }));

    // Nobody listening: the command says so and fails.
    TempDir empty;
    ::chmod(empty.path().c_str(), 0700);
    EXPECT_EQ(runProgram(norvakProgram(), {"--change-line"},
                         {"XDG_RUNTIME_DIR=" + QString::fromStdString(empty.path().string())}),
              1);
}

}  // namespace
}  // namespace norvak::test
