// Healing the link: the link's end as the stack tells it, the uplink's changes, the check
// after a resume, and the redial as soon as the way out works again.
#include <QCoreApplication>
#include <QThreadPool>

#include "connection/connection_controller.h"
#include "netconfig/network_configurator.h"
#include "platform/pinger.h"
#include "settings/settings_store.h"

namespace norvak::connection {

using std::chrono::milliseconds;
namespace {
constexpr milliseconds kEchoLimit{3000};
// A link found dead needs no goodbye: its pppd gets a moment, then it is killed.
constexpr milliseconds kHealHangUpWait{1000};
}  // namespace

ConnectionController::~ConnectionController() {
    if (uplinkWatcher_) uplinkWatcher_->stop();
    if (sleepWatcher_) sleepWatcher_->stop();
}

void ConnectionController::watchSleep(platform::SleepWatcher& watcher) {
    if (sleepWatcher_) sleepWatcher_->stop();
    sleepWatcher_ = &watcher;
    std::weak_ptr<int> token = healToken_;
    watcher.start([this, token](bool sleeping) {
        if (sleeping) return;  // the link is looked at once the computer is awake again
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, token] {
                if (token.expired()) return;
                try {
                    onHealEvent(HealEvent::resumed);
                } catch (...) {
                    // a heal step that fails leaves the link to the watchdog
                }
            },
            Qt::QueuedConnection);
    });
}

void ConnectionController::useEchoPinger(platform::Pinger& pinger) {
    std::weak_ptr<int> token = healToken_;
    echoCheck_ = [&pinger, token](const std::string& address,
                                  std::function<void(bool answered)> done) {
        QThreadPool::globalInstance()->start([&pinger, token, address, done = std::move(done)] {
            platform::EchoRequest request;
            request.address = address;
            request.timeout = kEchoLimit;
            const bool answered = pinger.echo(request).outcome == platform::EchoOutcome::Reply;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [token, done, answered] {
                    if (!token.expired()) done(answered);
                },
                Qt::QueuedConnection);
        });
    };
}

void ConnectionController::watchUplink(platform::UplinkWatcher& watcher) {
    if (uplinkWatcher_) uplinkWatcher_->stop();
    uplinkWatcher_ = &watcher;
    std::weak_ptr<int> token = healToken_;
    watcher.start([this, token](const platform::UplinkFacts& facts) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, token, facts] {
                if (token.expired()) return;
                try {
                    onUplinkFacts(facts);
                } catch (...) {
                    // a heal step that fails leaves the link to the watchdog
                }
            },
            Qt::QueuedConnection);
    });
}

void ConnectionController::onUplinkFacts(const platform::UplinkFacts& facts) {
    std::optional<platform::UplinkFacts> before = std::exchange(uplink_, facts);
    if (!before || *before == facts) return;  // the first facts, or nothing new
    if (!facts.present)
        onHealEvent(HealEvent::uplinkLost);
    else
        onHealEvent(before->present ? HealEvent::uplinkChanged : HealEvent::uplinkBack);
}

HealLink ConnectionController::healLink() const {
    if (connectRunning_) return HealLink::dialling;
    switch (machine_.phase()) {
        case LinkPhase::connected:
            return HealLink::connected;
        case LinkPhase::dialling:
            return HealLink::dialling;
        case LinkPhase::disconnecting:
            return HealLink::disconnecting;
        case LinkPhase::idle:
            break;
    }
    // After a drop the watchdog runs on until a link is up again or the user disconnects.
    return machine_.timers().autodialstatus.isActive() ? HealLink::dropped : HealLink::idle;
}

void ConnectionController::onHealEvent(HealEvent event) {
    HealSituation situation;
    situation.event = event;
    situation.link = healLink();
    situation.blockOn = records_.network.routes().flags().defaultRouteRemoved;
    situation.redialOn = records_.settings.redialOn == "2";
    const HealActions actions = decideHeal(situation);
    if (actions.followGateway || actions.holdBlock) {
        try {
            records_.network.followUplink(actions.holdBlock);
        } catch (...) {
            // each route step is best effort
        }
    }
    if (actions.hangUpLink && state_.connectionHandle != 0)
        rasConnection_.DisconnectEx(state_.connectionHandle, kHealHangUpWait);
    if ((actions.judgeLinkNow || actions.redialNow) && timers().autodialstatus.isActive())
        autodialstatusTimer();
    if (actions.checkLink) checkLinkNow();
}

// The link counts as alive when its far end answers an echo, or when anything came in
// over it meanwhile.
void ConnectionController::checkLinkNow() {
    if (!echoCheck_ || checkInFlight_) return;
    const platform::ConnectionHandle handle = state_.connectionHandle;
    auto tunnel = ports_.dialUp.tunnelAddresses(handle);
    if (!tunnel || tunnel->server.empty()) {
        // No far end to ask: the link has gone already.
        onHealEvent(HealEvent::linkCheckFailed);
        return;
    }
    const auto before = ports_.dialUp.byteCounts(handle);
    checkInFlight_ = true;
    echoCheck_(tunnel->server, [this, handle, before](bool answered) {
        checkInFlight_ = false;
        if (answered || healLink() != HealLink::connected || state_.connectionHandle != handle)
            return;
        const auto after = ports_.dialUp.byteCounts(handle);
        if (before && after && after->received != before->received) return;
        onHealEvent(HealEvent::linkCheckFailed);
    });
}

void ConnectionController::uplinkProbeTimer() {
    const HealLink link = healLink();
    if (link == HealLink::connected) probeSilent_ = false;  // the next drop starts afresh
    if (link != HealLink::dropped || records_.settings.redialOn != "2" || !echoCheck_ ||
        probeInFlight_ || state_.serverAddress.empty())
        return;
    probeInFlight_ = true;
    echoCheck_(state_.serverAddress, [this](bool answered) {
        probeInFlight_ = false;
        const bool back = answered && probeSilent_;
        probeSilent_ = !answered;
        if (back) onHealEvent(HealEvent::uplinkBack);
    });
}

}  // namespace norvak::connection
