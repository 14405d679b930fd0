// The connect procedure: options, line, routes, credentials, entry and dial.
#include "connection/backend_posts.h"
#include "connection/connection_controller.h"
#include "connection/connection_texts.h"
#include "connection/line_resolution.h"
#include "connection/scoped_flag.h"
#include "netconfig/browser_cleaning.h"
#include "netconfig/network_configurator.h"
#include "platform/browser_data.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/host_resolver.h"
#include "service/client_state.h"
#include "service/endpoints.h"
#include "settings/settings_store.h"
#include "util/strings.h"

namespace norvak::connection {

void ConnectionController::btn_connClick() {
    runConnect(true, true);
}

void ConnectionController::btn_conn2Click() {
    runConnect(false, false);
}

void ConnectionController::runConnect(bool cleanCache, bool armAutoChange) {
    // The procedure lets window messages through (after ipcheck, in the mode-two waits):
    // a click or key handled there must not start a second run inside the first.
    if (connectRunning_) return;
    ScopedFlag running(connectRunning_);
    try {
        connectProcedure(cleanCache, armAutoChange);
    } catch (const ConnectError& error) {
        showMessage(error.what());
    } catch (...) {
        // Nothing may escape into the event loop: any other failure (memory included)
        // ends the attempt with a message and the controls given back.
        connectFailed();
    }
}

void ConnectionController::connectFailed() {
    try {
        showMessage(pick(texts::kConnectFailed));
    } catch (...) {
    }
    try {
        btn_disconnClick();
    } catch (...) {
        transition(ConnectionEvent::attemptAbandoned);
        giveBackControls(false);
    }
}

void ConnectionController::connectProcedure(bool cleanCache, bool armAutoChange) {
    service::ClientState& client = records_.client;
    settings::ClientSettings& options = records_.settings;

    if (!records_.store.CheckMainOptions(records_.options)) return;
    if (!records_.store.SaveMainOptions(records_.options)) return;

    if (cleanCache && options.cacheCleanOn == "2") {
        setStatusRed(pick(texts::kCleaningCache));
        if (!netconfig::cleanBrowserData(ports_.browserData, ports_.dialogs, language())) return;
    }

    view_.takeFocusedLineAsConnected();
    if (util::trimmed(view_.lineText()).empty()) {
        view_.focusLineSelector();
        return;
    }
    lockConnectionControls();
    if (auto steps = transition(ConnectionEvent::connectAsked)) runSteps(*steps);

    const service::LineEntry* line = client.lineList.findEntry(view_.areaText(), view_.lineText());
    if (!line || line->value.empty()) {
        showMessage(pick(texts::kLineMissing));
        return;
    }
    std::optional<ResolvedLine> resolved = resolveLine(client.lineList, line->value, ports_.random);
    if (!resolved) throw ConnectError(pick(texts::kNoRelayExit));

    const std::string& modeCode = resolved->modeCode;
    const TunnelMode mode = (view_.pptpChecked() && modeCode == "1") || modeCode == "2"
                                ? TunnelMode::one
                                : TunnelMode::two;
    // A computer that cannot dial the mode ends here, before any route or DNS change.
    if (!dialStackReady(mode)) return;

    try {
        netconfig::ConnectRouteRequest request;
        request.routeModeItem = view_.routeModeItem();
        request.serviceIp = client.serviceIp;
        request.localBlockOn = options.localBlockOn;
        request.serverName = resolved->serverAddress;
        request.resolve = [this](const std::string& name) -> std::optional<std::string> {
            ResolvedHost host = ResolveHostAddress(ports_.resolver, name);
            if (!host.ok) return std::nullopt;
            return host.address;
        };
        records_.network.atConnectStart(request);
    } catch (...) {
        // every failure of the route steps is ignored
    }

    const std::string lineName = view_.lineText();
    view_.setStatusBarPanel(0, pick(texts::kConnectingPanel));
    setStatus(pick(texts::kConnectingStatus));
    view_.setLabelText(Label::linelabel, pick(texts::kLineLabelPrefix) + lineName);

    if ((view_.lp2pChecked() && modeCode == "1") || modeCode == "3") {
        if (l2tp_.FirstUseSetup() == L2tpSetup::KeyAccess::notOpened) {
            showMessage(pick(texts::kL2tpUnsupported));
            btn_disconnClick();
            return;
        }
    }

    platform::DialEntry entry = entryFor(mode, language(), resolved->serverAddress);
    state_.serverAddress = resolved->serverAddress;

    std::optional<DialAccount> account =
        accountForLineType(resolved->lineType, client.userName, client.password);
    if (!account) {
        account.emplace();
        if (!decideAccount(resolved->serverAddress, *account)) return;
    }
    state_.ownPasswordDial = account->ownPasswordDial;

    state_.connectionId.clear();
    state_.entryName = entryNameAt(ports_.clock.local(ports_.clock.now()));
    state_.connectionId = connectionIdAt(ports_.clock.local(ports_.clock.now()), ports_.random);

    applyEncryption(entry, view_.strongEncryptionChecked() && mode == TunnelMode::one);
    writeEntryAndDial(entry, *account, armAutoChange);
}

// The dial-up stack made ready for the mode; when something is missing, the attempt ends
// as a dial that could not start, with a message naming what is missing.
bool ConnectionController::dialStackReady(TunnelMode mode) {
    platform::DialStackCheck check =
        ports_.services.prepareDialStack(mode == TunnelMode::one ? 2 : 3);
    if (check.code == 0) return true;
    setStatus(pick(texts::kDialStartError) + std::to_string(check.code) + "-" +
              DialStackErrorText(check.code, language(), ports_.dialUp.errorText(check.code)));
    dialNotStarted();
    showMessage(dialStackMessage(check, language()));
    return false;
}

// The ipcheck exchange; false when the procedure ends here.
bool ConnectionController::decideAccount(const std::string& serverAddress, DialAccount& account) {
    service::ClientState& client = records_.client;
    const std::string checkCode = checkCodeFor(client.connectKeyA, client.connectKeyB);
    // The request waits with the window responsive; a disconnect during the wait ends
    // this connect (the disconnect has given the controls back).
    const unsigned long disconnectsBefore = machine_.disconnectsBegun();
    std::optional<std::string> reply = service::tryPostForm(
        ports_.http, client.primaryHost, service::paths::kIpCheck,
        ipCheckFields(serverAddress, client.userName, client.password, checkCode),
        service::kIpCheckTimeout);
    if (reply) ports_.events.processPendingEvents();
    if (machine_.disconnectsBegun() != disconnectsBefore) return false;

    IpCheckAnswer answer =
        interpretIpCheckReply(reply.value_or(""), client.userName, client.password);
    switch (answer.kind) {
        case IpCheckAnswer::Kind::noAnswer:
            btn_disconnClick();
            setStatus(pick(texts::kNetworkPoor));
            view_.showConnectionPhase(ConnectionPhase::failed);
            return false;
        case IpCheckAnswer::Kind::noName:
            showMessage(pick(texts::kQueryFailed));
            btn_disconnClick();
            view_.showConnectionPhase(ConnectionPhase::failed);
            return false;
        case IpCheckAnswer::Kind::account:
            break;
    }
    account = answer.account;
    return true;
}

void ConnectionController::writeEntryAndDial(const platform::DialEntry& entry,
                                             const DialAccount& account, bool armAutoChange) {
    platform::DialUp& dialUp = ports_.dialUp;
    if (dialUp.writeEntry(state_.entryName, entry) != 0 ||
        dialUp.writeCredentials(state_.entryName, {account.userName, account.password, ""}) != 0) {
        showMessage(entryFailureMessage(language()));
        btn_disconnClick();
        return;
    }

    rasConnection_.EntryName = state_.entryName;
    state_.connectionHandle = 0;
    if (std::uint32_t result = rasConnection_.AutoConnectEx(state_.connectionHandle)) {
        setStatus(pick(texts::kDialStartError) + std::to_string(result) + "-" +
                  DialStackErrorText(result, language(), dialUp.errorText(result)));
        dialNotStarted();
        return;
    }

    TransitionFacts facts{state_.ownPasswordDial == 1};
    const settings::ClientSettings& options = records_.settings;
    if (armAutoChange && options.autoChangeOn == "2") {
        std::optional<long> seconds = settings::intervalValue(options.autoChangeSeconds);
        if (seconds && *seconds >= 30 && *seconds <= 2000000) {
            timers().autochangeline.setInterval(static_cast<int>((*seconds + 10) * 1000));
            facts.armAutoChange = true;
        }
    }
    transition(ConnectionEvent::dialStarted, facts);
    view_.setControlEnabled(Control::btn_conn, false);
    view_.setLabelText(Label::datalabel, "");
    state_.connectStartTime = ports_.clock.now();
}

// The dial could not start: as after a dial that failed, the controls come back, the entry
// and the connection's network changes go, and an automatic line change goes on at once.
void ConnectionController::dialNotStarted() {
    view_.setControlEnabled(Control::btn_speed, true);
    view_.setControlEnabled(Control::vt1, true);
    auto steps = transition(ConnectionEvent::dialNotStarted);
    giveBackControls(false);
    if (steps) runSteps(*steps);
}

}  // namespace norvak::connection
