// The main window's tray offscreen, where the desktop has no notification area: hiding
// to the tray minimises instead of losing the window, the restore brings it back, and
// tray notices are not lost.
#include <QDBusConnection>
#include <QSystemTrayIcon>

#include "devbackend/server/dev_backend.h"
#include "main_window_fixture.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"

namespace norvak::test {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

TEST(MainWindowTray, WithoutANotificationAreaTheWindowAndTheNoticesStayReachable) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has none";
    MainRig rig;
    ui::Tfrmmain& w = rig.open(true);
    w.minimizeToTray();
    EXPECT_TRUE(w.isVisible()) << "minimised, still on the task bar";
    EXPECT_TRUE(w.isMinimized());
    w.N9Click();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_EQ(rig.state.mainInitPending, "1") << "a restore is not a first showing";

    ui::QtDialogs dialogs;
    dialogs.setTrayIcon(w.form().RzTrayIcon1);
    dialogs.balloon("断开提示", "已经断开连接", std::chrono::seconds(10));
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus may show the notice on the desktop";
    ASSERT_EQ(dialogs.unshownBalloons().size(), 1u);
    EXPECT_EQ(dialogs.unshownBalloons()[0].text, "已经断开连接");
}

}  // namespace
}  // namespace norvak::test
