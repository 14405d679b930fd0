// The change-IP hot key through the desktop's GlobalShortcuts portal, as on a Wayland
// desktop: the real portal frontend (xdg-desktop-portal) with the KDE backend on the
// kglobalaccel daemon, on a private session bus, with an Xvfb of the test's own where
// kglobalaccel grabs the key. xdotool presses the key, and the press travels kglobalaccel
// -> KDE backend -> portal frontend -> the client's Activated handler -> a line change.
// The client itself runs off X11 (offscreen), so the desktop hot-key factory takes the
// portal path as it does on Wayland.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <glob.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <fstream>

#include "platform/linux/desktop/desktop_hot_keys.h"
#include "platform/linux/desktop/portal_hot_keys.h"
#include "support/client_process.h"
#include "ui/main_window.h"
#include "ui/main_window_connection.h"
#include "ui/main_window_fixture.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_options.h"
#include "ui/sim_window_rig.h"

namespace norvak::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The first path matching `pattern`, empty when none does (the backend's folder carries
// the machine's multiarch name).
std::string firstMatch(const char* pattern) {
    glob_t found{};
    std::string path;
    if (::glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0) path = found.gl_pathv[0];
    ::globfree(&found);
    return path;
}

bool onSessionBus(const QString& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

// Whether the portal frontend still exports a session object at `path`.
bool sessionExported(const QString& path) {
    QDBusMessage introspect =
        QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", path,
                                       "org.freedesktop.DBus.Introspectable", "Introspect");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(introspect, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toString().contains("org.freedesktop.portal.Session");
}

// The portal method calls on the test's bus, as dbus-monitor sees them. A Ping of the
// test's own marks a point: everything the client sent before it has been seen once the
// mark has (one connection's messages keep their order).
class PortalCalls {
  public:
    explicit PortalCalls(const fs::path& log) {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const std::vector<std::string> argv = {
            "dbus-monitor", "--address", bus ? bus : "",
            "type='method_call',interface='org.freedesktop.portal.GlobalShortcuts'",
            "type='method_call',member='Ping'"};
        // The monitor listens once it has seen the first mark.
        started_ = bus && monitor_.start(argv, {}, log) && mark();
    }
    bool started() const { return started_; }

    // Sends a mark and waits until the monitor has seen it.
    bool mark() {
        QDBusMessage ping = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                           "/org/freedesktop/portal/desktop",
                                                           "org.freedesktop.DBus.Peer", "Ping");
        const int seen = count("member=Ping");
        return waitUntil(
            [&] {
                QDBusConnection::sessionBus().call(ping, QDBus::Block, 5000);
                return count("member=Ping") > seen;
            },
            30s);
    }
    // How often the client called the portal's `method` up to the last mark.
    int calls(const std::string& method) const {
        return count("interface=org.freedesktop.portal.GlobalShortcuts; member=" + method);
    }

  private:
    int count(const std::string& text) const {
        const std::string log = monitor_.output();
        int found = 0;
        for (std::size_t at = log.find(text); at != std::string::npos;
             at = log.find(text, at + text.size()))
            ++found;
        return found;
    }

    Child monitor_;
    bool started_ = false;
};

// The desktop of this test program: Xvfb, a private session bus, kglobalaccel, the KDE
// portal backend and the portal frontend, and the QApplication (offscreen) on that bus.
class PortalDesktop : public ::testing::Environment {
  public:
    static inline std::string missing;  // why the desktop cannot run here, if it cannot
    static inline std::string failure;  // why it did not start, where it could
    static inline PortalDesktop* instance = nullptr;

    void SetUp() override {
        failure = start();
        if (app_ == nullptr) startApplication();
        if (missing.empty() && failure.empty()) instance = this;
    }

    void TearDown() override {
        app_.reset();
        for (Child* child : {&portal, &kdeBackend, &accelerators}) {
            child->kill(SIGTERM);
            if (!child->exitCode(10s)) child->kill(SIGKILL);
        }
        bus.kill(SIGTERM);  // the permission store ends with its bus
        if (!bus.exitCode(10s)) bus.kill(SIGKILL);
        instance = nullptr;
    }

    // The key through the X server, as a person presses it.
    bool press(const std::vector<std::string>& keys) {
        std::vector<std::string> args = {"key", "--delay", "20"};
        args.insert(args.end(), keys.begin(), keys.end());
        return display.xdotool(args);
    }

    TempDir dir;
    ClientDisplay display;
    Child bus, accelerators, kdeBackend, portal;

  private:
    // Empty when the desktop runs; else what went wrong.
    std::string start() {
        const std::string frontend = "/usr/libexec/xdg-desktop-portal";
        const std::string backend = firstMatch("/usr/lib/*/libexec/xdg-desktop-portal-kde");
        const std::string accel = "/usr/bin/kglobalaccel5";
        for (const auto& [path, package] : {std::pair{frontend, "xdg-desktop-portal"},
                                            {backend, "xdg-desktop-portal-kde"},
                                            {accel, "libkf5globalaccel-bin"}})
            if (path.empty() || ::access(path.c_str(), X_OK) != 0)
                missing += std::string(" ") + package;
        for (const char* tool : {"dbus-daemon", "dbus-monitor", "Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(tool).isEmpty()) missing += std::string(" ") + tool;
        if (!missing.empty()) {
            missing = "not installed:" + missing + " (scripts/setup installs them)";
            return {};
        }

        if (!display.start(dir.file("xvfb.log"))) return "Xvfb did not start";
        // A home of its own: kglobalaccel keeps the bindings in its configuration.
        for (const char* sub : {"home/.config", "home/.local/share", "home/.cache", "runtime"})
            fs::create_directories(dir.path() / sub);
        fs::permissions(dir.path() / "runtime", fs::perms::owner_all);
        // The bus activates only the permission store; the test starts the desktop's
        // services itself, so that none of them is started twice and all of them end.
        fs::create_directories(dir.path() / "services");
        const char* store = "org.freedesktop.impl.portal.PermissionStore.service";
        if (fs::exists(fs::path("/usr/share/dbus-1/services") / store))
            fs::create_symlink(fs::path("/usr/share/dbus-1/services") / store,
                               dir.path() / "services" / store);
        std::ofstream(dir.file("bus.conf"))
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><keep_umask/>"
               "<listen>unix:dir="
            << dir.path().string() << "</listen><auth>EXTERNAL</auth><servicedir>"
            << (dir.path() / "services").string()
            << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
               "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
               "</busconfig>\n";

        int fds[2];
        if (::pipe(fds) != 0) return "no pipe";
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const bool busStarted =
            bus.start({"dbus-daemon", "--nofork", "--config-file=" + dir.file("bus.conf").string(),
                       "--print-address=" + std::to_string(fds[1])},
                      {}, dir.file("bus.log"));
        ::close(fds[1]);
        std::string address;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            address += c;
        ::close(fds[0]);
        if (!busStarted || address.empty()) return "dbus-daemon did not start: " + bus.output();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

        startApplication();

        const std::string home = (dir.path() / "home").string();
        const std::vector<std::string> env = {
            "DISPLAY=" + display.name(),
            "DBUS_SESSION_BUS_ADDRESS=" + address,
            "QT_QPA_PLATFORM=xcb",
            "XDG_CURRENT_DESKTOP=KDE",
            "XDG_SESSION_TYPE=x11",
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "XDG_RUNTIME_DIR=" + (dir.path() / "runtime").string(),
        };
        // Each service is on the bus before the next one, which looks for it, starts.
        struct Service {
            Child* child;
            std::string program;
            QString busName;
        };
        const std::vector<Service> services = {
            {&accelerators, accel, "org.kde.kglobalaccel"},
            {&kdeBackend, backend, "org.freedesktop.impl.portal.desktop.kde"},
            {&portal, frontend, "org.freedesktop.portal.Desktop"},
        };
        for (const Service& service : services) {
            const fs::path log = dir.file(fs::path(service.program).filename().string() + ".log");
            if (!service.child->start({service.program}, env, log))
                return service.program + " did not start";
            waitUntil([&] { return onSessionBus(service.busName) || !service.child->running(); },
                      60s);
            if (!onSessionBus(service.busName))
                return service.program + " is not on the bus as " + service.busName.toStdString() +
                       ":\n" + service.child->output();
        }
        return {};
    }

    void startApplication() {
        // Off X11, as on Wayland: the factory must not take the X11 key grabs.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "norvak-hot-key-portal-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    std::unique_ptr<QApplication> app_;
};

const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new PortalDesktop);

// Only a machine without the desktop's packages skips; one where they fail to start fails.
#define SKIP_WITHOUT_PORTAL()                                                    \
    if (!PortalDesktop::missing.empty()) GTEST_SKIP() << PortalDesktop::missing; \
    ASSERT_TRUE(PortalDesktop::failure.empty()) << PortalDesktop::failure

const char* kData = R"({
  "node": {"serviceIp": "127.0.0.1", "version": "2.0", "level": "1", "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "x"}],
  "areas": [{"name": "香港", "lines": [
    {"name": "香港-01", "address": "127.0.1.1", "onlinerate": "98%", "marknum": "1", "l2tpstatus": "1", "mode": "0"},
    {"name": "香港-02", "address": "127.0.1.2", "onlinerate": "90%", "marknum": "1", "l2tpstatus": "1", "mode": "0"}
  ]}]
})";

// The desktop's answers to a hot key's bindings.
struct BoundTriggers {
    std::vector<QString> triggers;
    explicit BoundTriggers(platform::PortalHotKeys* keys) {
        QObject::connect(keys, &platform::PortalHotKeys::bound,
                         [this](const QString& trigger) { triggers.push_back(trigger); });
    }
    // Waits for the next answer and gives the trigger it assigned.
    std::optional<QString> next() {
        if (!waitUntil([&] { return !triggers.empty(); }, 30s)) return std::nullopt;
        QString trigger = triggers.front();
        triggers.erase(triggers.begin());
        return trigger;
    }
};

TEST(HotKeyPortal, FactoryTakesThePortalOffX11AndUnknownKeysOpenNoSession) {
    SKIP_WITHOUT_PORTAL();
    EXPECT_TRUE(platform::PortalHotKeys::offered());
    std::unique_ptr<platform::HotKeys> keys = platform::makeDesktopHotKeys();
    auto* portal = dynamic_cast<platform::PortalHotKeys*>(keys.get());
    ASSERT_NE(portal, nullptr);
    EXPECT_TRUE(portal->available());
    EXPECT_EQ(portal->registerKey(0x41), platform::HotKeys::Result::UnknownKey);  // 'A'
    EXPECT_TRUE(portal->session().isEmpty());
}

// The logged-in main window with the portal's hot key from the factory, the option ticked
// with F8 (as saved by an earlier run).
TEST(HotKeyPortal, PressChangesTheLineWhileHiddenAndTheSessionClosesWhenSwitchedOff) {
    SKIP_WITHOUT_PORTAL();
    PortalDesktop& desktop = *PortalDesktop::instance;
    PortalCalls calls(desktop.dir.file("portal-calls.log"));
    ASSERT_TRUE(calls.started());
    SimWindowRig rig(kData);
    rig.ports.hotKeys = platform::makeDesktopHotKeys();
    auto* portal = dynamic_cast<platform::PortalHotKeys*>(rig.ports.hotKeys.get());
    ASSERT_NE(portal, nullptr);
    BoundTriggers bound(portal);
    rig.registry.writeFlag(platform::RegistryRoot::CurrentUser, "Software\\norvakredovi",
                           "shortcutkeycheck", 1);
    rig.registry.writeText(platform::RegistryRoot::CurrentUser, "Software\\norvakredovi",
                           "shortcutname", "F8");
    rig.openWindow();
    ASSERT_NO_FATAL_FAILURE(rig.logIn());  // LoadMainOptions registers F8
    ASSERT_TRUE(rig.main->options().shortcutkeycheck->isChecked());
    rig.main->lines().vt1->setCurrentIndex(rig.main->lines().vt1->model()->index(0, 0));
    rig.main->lines().vt1Click();
    ASSERT_EQ(rig.main->lines().IPAddrTxt->currentText(), QString::fromUtf8("香港-01"));

    // CreateSession binds the preferred trigger on this desktop, as ListShortcuts tells:
    // no BindShortcuts, which would open the desktop's shortcut settings at every start.
    EXPECT_EQ(bound.next(), QString("F8"));
    ASSERT_TRUE(calls.mark());
    EXPECT_EQ(calls.calls("CreateSession"), 1);
    EXPECT_EQ(calls.calls("ListShortcuts"), 1);
    EXPECT_EQ(calls.calls("BindShortcuts"), 0);
    const QString session = portal->session();
    ASSERT_TRUE(session.endsWith("/norvak_F8")) << session.toStdString();
    ASSERT_TRUE(sessionExported(session));

    rig.main->minimizeToTray();
    rig.main->hide();  // no notification area here: hidden all the same
    ASSERT_FALSE(rig.main->isVisible());
    ASSERT_TRUE(desktop.press({"F8"}));
    EXPECT_TRUE(waitUntil([&] { return rig.dialUp->dialCount() == 1; }, 30s));
    EXPECT_EQ(rig.main->lines().IPAddrTxt->currentText(), QString::fromUtf8("香港-02"));
    EXPECT_TRUE(rig.main->onechangetime->isActive());

    // Switched off and saved: the session is closed on the portal.
    rig.main->onechangetime->stop();
    rig.main->options().shortcutkeycheck->setChecked(false);
    ASSERT_TRUE(rig.main->settingsStore().SaveMainOptions(rig.main->mainOptions()));
    EXPECT_TRUE(portal->session().isEmpty());
    EXPECT_FALSE(sessionExported(session));

    // And the key no longer reaches the client. A second key bound by the test says when
    // everything pressed before it has come through the same way.
    auto witness = std::make_unique<platform::PortalHotKeys>();
    BoundTriggers witnessBound(witness.get());
    bool witnessed = false;
    witness->setHandler([&] { witnessed = true; });
    ASSERT_EQ(witness->registerKey(0x78), platform::HotKeys::Result::Registered);  // F9
    ASSERT_EQ(witnessBound.next(), QString("F9"));
    ASSERT_TRUE(desktop.press({"F8", "F9"}));
    ASSERT_TRUE(waitUntil([&] { return witnessed; }, 30s));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.dialUp->dialCount(), 1);
    EXPECT_FALSE(rig.main->onechangetime->isActive());  // not even the guard: no press came

    // At the program's end the hot key goes with it: its session is closed.
    const QString witnessSession = witness->session();
    ASSERT_TRUE(sessionExported(witnessSession));
    witness.reset();
    EXPECT_FALSE(sessionExported(witnessSession));
}

// A key released and replaced while the portal is still answering: the answer for the
// old key must not bind the new one, nor leave the old key's session open on the desktop.
TEST(HotKeyPortal, KeyReplacedBeforeThePortalAnswersLeavesNoSessionBehind) {
    SKIP_WITHOUT_PORTAL();
    platform::PortalHotKeys keys;
    BoundTriggers bound(&keys);
    ASSERT_EQ(keys.registerKey(0x79), platform::HotKeys::Result::Registered);  // F10
    keys.release();
    ASSERT_EQ(keys.registerKey(0x7A), platform::HotKeys::Result::Registered);  // F11
    // Answers come in order: F10's session was handled before F11's binding.
    EXPECT_EQ(bound.next(), QString("F11"));
    EXPECT_TRUE(bound.triggers.empty());
    const QString session = keys.session();
    ASSERT_TRUE(session.endsWith("/norvak_F11")) << session.toStdString();
    EXPECT_TRUE(sessionExported(session));
    QString old = session;
    old.replace("norvak_F11", "norvak_F10");
    EXPECT_FALSE(sessionExported(old));
}

}  // namespace
}  // namespace norvak::test
