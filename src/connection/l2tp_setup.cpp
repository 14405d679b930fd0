/*
 * Makes sure the dial-up parameter ProhibitIpSec is 1 and restarts the dial services so that it
 * takes effect. FirstUseSetup writes and restarts only when the value is missing or different,
 * tells the user and shows the waiting progress on the status line. The hidden menu item asks and
 * then always restarts. Every wait goes through wait(), which adds to waited_ and reports it while
 * showProgress_ is set.
 */
#include "connection/l2tp_setup.h"

#include "connection/connect_rules.h"
#include "connection/connection_texts.h"
#include "settings/languages.h"

namespace norvak::connection {

using platform::RegistryRoot;
using std::chrono::milliseconds;

std::string L2tpSetup::title() const {
    return settings::applicationTitle(uiLanguage_());
}

L2tpSetup::KeyAccess L2tpSetup::FirstUseSetup() {
    const int language = uiLanguage_();
    if (!registry_.openKey(RegistryRoot::LocalMachine, kParametersKey, false))
        return KeyAccess::notOpened;
    std::optional<std::uint32_t> value;
    try {
        // A value of another type surfaces as RegistryError and becomes a ConnectError in the
        // user's language.
        value = registry_.readFlag(RegistryRoot::LocalMachine, kParametersKey, "ProhibitIpSec");
    } catch (const platform::RegistryError&) {
        throw ConnectError(settings::PickWording(language, texts::kRegistryValueUnreadable));
    }
    // An empty optional (value missing) compares unequal to 1, so a missing value is written just
    // like a different one.
    if (value == 1u) return KeyAccess::opened;
    try {
        registry_.writeFlag(RegistryRoot::LocalMachine, kParametersKey, "ProhibitIpSec", 1);
    } catch (const platform::RegistryError&) {
        throw ConnectError(settings::PickWording(language, texts::kRegistryValueUnwritable));
    }
    dialogs_.message(title(), settings::PickWording(language, texts::kFirstUseMessage));
    view_.setLabelRed(Label::statuslabel, true);
    view_.setLabelText(Label::statuslabel, settings::PickWording(language, texts::kFirstUseStatus));
    showProgress_ = true;
    // Clears showProgress_ however RestartDialServices exits, including through a ConnectError, so
    // restarts from the menu item show no progress.
    struct Off {
        bool& flag;
        ~Off() { flag = false; }
    } off{showProgress_};
    RestartDialServices();
    return KeyAccess::opened;
}

void L2tpSetup::RestartDialServices() {
    try {
        registry_.openKey(RegistryRoot::LocalMachine, kParametersKey, true);
        registry_.writeFlag(RegistryRoot::LocalMachine, kParametersKey, "ProhibitIPSec", 1);
    } catch (const platform::RegistryError&) {
        throw ConnectError(settings::PickWording(uiLanguage_(), texts::kRegistryValueUnwritable));
    }
    // Where no service host needs restarting (Linux), readying the services means loading
    // what the kernel lacks; the connect procedure says what is still missing.
    services_.prepareDialStack(3);
    std::optional<platform::ProcessId> host = services_.findDialServiceHost();
    // With no service host process found, nothing is ended or restarted and no progress is
    // reported.
    if (!host) return;
    services_.terminateProcess(*host);
    waited_ = milliseconds(0);
    for (const char* service : kServices) {
        services_.startService(service);
        // Each service is started twice with one second between the starts; six services give 6 s,
        // plus the 10 s wait below.
        wait(milliseconds(1000));
        services_.startService(service);
    }
    wait(milliseconds(10000));
    // Reports done == total, the end of the wait.
    if (showProgress_) view_.showSetupProgress(waited_, waited_);
}

void L2tpSetup::wait(milliseconds duration) {
    // 1000 ms × 6 services + 10000 ms = 16000 ms, matching the waits of RestartDialServices.
    constexpr milliseconds kWholeWait =
        milliseconds(1000) * std::size(kServices) + milliseconds(10000);
    if (showProgress_) view_.showSetupProgress(waited_, kWholeWait);
    events_.WaitResponsive(duration);
    waited_ += duration;
}

void L2tpSetup::L2TPQ1Click() {
    const int language = uiLanguage_();
    if (!dialogs_.question(title(), settings::PickWording(language, texts::kForceL2tpQuestion)))
        return;
    try {
        RestartDialServices();
    } catch (const ConnectError& error) {
        dialogs_.message(title(), error.what());
        return;
    }
    std::string done = language == settings::kLanguageTraditional
                           ? settings::ToTraditional(texts::kForceL2tpDoneTraditionalSource)
                           : settings::PickWording(language, texts::kForceL2tpDone);
    dialogs_.message(title(), done);
}

}  // namespace norvak::connection
