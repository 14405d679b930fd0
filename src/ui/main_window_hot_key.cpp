// The change-IP hot key of Tfrmmain: the desktop's global key through the HotKeys port.
#include <QAction>
#include <QCheckBox>

#include "platform/dialogs.h"
#include "platform/hot_keys.h"
#include "platform/platform.h"
#include "service/client_state.h"
#include "ui/main_window.h"
#include "ui/main_window_menus.h"
#include "ui/main_window_options.h"
#include "ui/main_window_texts.h"
#include "ui/ui_context.h"

namespace norvak::ui {

platform::HotKeys& Tfrmmain::hotKeys() {
    platform::Platform& bundle = ports();
    if (bundle.hotKeys) return *bundle.hotKeys;
    if (!noHotKeys_) noHotKeys_ = std::make_unique<platform::UnavailableHotKeys>();
    return *noHotKeys_;
}

void Tfrmmain::connectHotKey() {
    hotKeys().setHandler([this] { HotKeyDown(); });
    hotKeys().setRefusedHandler([this](unsigned virtualKey) { hotKeyRefused(virtualKey); });
    // Where the desktop has no global key, a key of the desktop's own settings can run
    // `norvak --change-line`, which reaches this window through the instance channel.
    if (!hotKeys().available())
        options_->shortcutkeycheck->setToolTip(QString::fromUtf8(main_texts::kNoGlobalHotKeyHint));
}

void Tfrmmain::SetHotKeyClick(unsigned virtualKey) {
    // Another key is asked: a later refusal of the earlier one is told again.
    if (virtualKey != hotKeyRefusedNoted_) hotKeyRefusedNoted_ = 0;
    const platform::HotKeys::Result result = hotKeys().registerKey(virtualKey);
    if (result != platform::HotKeys::Result::Taken) {
        hotKeyTakenNoted_ = 0;
        return;
    }
    // Told once per key: the options are saved again at every connect.
    if (hotKeyTakenNoted_ == virtualKey) return;
    hotKeyTakenNoted_ = virtualKey;
    const std::string name = platform::hotKeyName(virtualKey).value_or("");
    context_.dialogs.warning(applicationTitle(), wording(main_texts::kHotKeyTaken) + name);
}

void Tfrmmain::ReleaseHotKey() {
    try {
        hotKeys().release();
    } catch (...) {
        // failures are ignored
    }
    hotKeyTakenNoted_ = 0;
    hotKeyRefusedNoted_ = 0;
}

void Tfrmmain::hotKeyRefused(unsigned virtualKey) {
    // Told once per key: a desktop that refused may be asked again at every connect.
    if (hotKeyRefusedNoted_ == virtualKey) return;
    hotKeyRefusedNoted_ = virtualKey;
    std::string text = wording(main_texts::kHotKeyNotAssigned);
    const std::string::size_type at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, platform::hotKeyName(virtualKey).value_or(""));
    context_.dialogs.warning(applicationTitle(), text);
}

void Tfrmmain::HotKeyDown() {
    menus_->onechangeline->trigger();
}

}  // namespace norvak::ui
