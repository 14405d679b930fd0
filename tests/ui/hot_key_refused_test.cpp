// A hot key the desktop refuses only after the registration returned (the portal's
// asynchronous answer): the main window tells it once per key, with the command a person
// can bind instead, and not again when the options are saved once more.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "platform/sim/sim_hot_keys.h"
#include "ui/login_ui_fixture.h"
#include "ui/main_window.h"
#include "ui/main_window_options.h"
#include "ui/sim_window_rig.h"

namespace norvak::test {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

const char* kData = R"({
  "node": {"serviceIp": "127.0.0.1", "version": "2.0", "level": "1", "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "x"}],
  "areas": [{"name": "香港", "lines": [
    {"name": "香港-01", "address": "127.0.1.1", "onlinerate": "98%", "marknum": "1", "l2tpstatus": "1", "mode": "0"}
  ]}]
})";

TEST(HotKeyRefused, EachKeyTheDesktopAssignsNothingIsToldOnce) {
    SimWindowRig rig(kData);
    auto keys = std::make_unique<platform::SimHotKeys>();
    platform::SimHotKeys& hotKeys = *keys;
    rig.ports.hotKeys = std::move(keys);
    rig.registry.writeFlag(platform::RegistryRoot::CurrentUser, "Software\\norvakredovi",
                           "shortcutkeycheck", 1);
    rig.registry.writeText(platform::RegistryRoot::CurrentUser, "Software\\norvakredovi",
                           "shortcutname", "F8");
    rig.openWindow();
    ASSERT_NO_FATAL_FAILURE(rig.logIn());  // LoadMainOptions registers F8
    ASSERT_EQ(hotKeys.registered, 0x77u);
    const auto told = [&](const std::string& key) {
        const std::string text = "桌面没有分配热键 " + key +
                                 "：请在桌面的键盘设置中把命令 norvak --change-line 设为快捷键";
        return std::count_if(rig.dialogs.shown.begin(), rig.dialogs.shown.end(),
                             [&](const auto& shown) { return shown.text == text; });
    };
    const auto choose = [&](const char* key) {
        rig.main->options().shortcutname->setCurrentText(key);
        ASSERT_TRUE(rig.main->settingsStore().SaveMainOptions(rig.main->mainOptions()));
    };

    hotKeys.refuse();
    EXPECT_EQ(told("F8"), 1);
    // Saved again at the next connect, asked again, refused again: not told again.
    ASSERT_NO_FATAL_FAILURE(choose("F8"));
    hotKeys.refuse();
    EXPECT_EQ(told("F8"), 1);

    // Another key is refused in its turn, and the first one, chosen again, is told again.
    ASSERT_NO_FATAL_FAILURE(choose("F9"));
    hotKeys.refuse();
    EXPECT_EQ(told("F9"), 1);
    ASSERT_NO_FATAL_FAILURE(choose("F8"));
    hotKeys.refuse();
    EXPECT_EQ(told("F8"), 2);

    // The ports outlive the window: a late answer reaches nobody.
    const std::size_t shown = rig.dialogs.shown.size();
    rig.main.reset();
    hotKeys.refuse();
    EXPECT_EQ(rig.dialogs.shown.size(), shown);
}

}  // namespace
}  // namespace norvak::test
