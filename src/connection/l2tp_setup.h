#pragma once

#include <chrono>
#include <functional>

#include "connection/connection_view.h"
#include "connection/event_pump.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/services.h"

namespace norvak::connection {

// The dial-up service parameter that mode two (L2TP) needs before its first use, and the
// restart of the services that makes it take effect.
class L2tpSetup {
  public:
    enum class KeyAccess { opened, notOpened };

    L2tpSetup(platform::Registry& registry, platform::Services& services,
              platform::Dialogs& dialogs, EventPump& events, ConnectionView& view,
              std::function<int()> uiLanguage)
        : registry_(registry),
          services_(services),
          dialogs_(dialogs),
          events_(events),
          view_(view),
          uiLanguage_(std::move(uiLanguage)) {}

    // Sets ProhibitIpSec to 1 when missing or different, telling the user and restarting
    // the services. notOpened when the parameters key cannot be opened. Throws
    // ConnectError when the value has another type or cannot be written.
    KeyAccess FirstUseSetup();
    // Writes the value (creating the key), ends the host process of the dial-up service
    // group and starts the services again, waiting about 16 s with the window responsive.
    void RestartDialServices();
    // The hidden menu item "L2TP强制生效": asks, restarts, confirms.
    void L2TPQ1Click();

    static constexpr const char* kParametersKey =
        "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
    static constexpr const char* kServices[] = {"AudioSrv", "CryptSvc",          "RasMan",
                                                "Dhcp",     "lanmanworkstation", "netman"};

  private:
    std::string title() const;
    // WaitResponsive; during the first-use setup the status line shows the progress.
    void wait(std::chrono::milliseconds duration);

    platform::Registry& registry_;
    platform::Services& services_;
    platform::Dialogs& dialogs_;
    EventPump& events_;
    ConnectionView& view_;
    std::function<int()> uiLanguage_;
    bool showProgress_ = false;
    std::chrono::milliseconds waited_{0};
};

}  // namespace norvak::connection
