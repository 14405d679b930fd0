// The disconnect procedure, the stop report and the hang-up.
#include "connection/backend_posts.h"
#include "connection/connection_controller.h"
#include "connection/connection_texts.h"
#include "netconfig/network_configurator.h"
#include "platform/clock.h"
#include "service/client_state.h"
#include "service/endpoints.h"

namespace norvak::connection {

using std::chrono::milliseconds;
constexpr milliseconds kHangUpWait{3000};

// This disconnect also stops the automatic line change; btn_disconn2Click, which the line change
// itself calls, keeps it running.
void ConnectionController::btn_disconnClick() {
    disconnectProcedure(true);
}

void ConnectionController::btn_disconn2Click() {
    disconnectProcedure(false);
}

void ConnectionController::disconnectProcedure(bool stopAutoChange) {
    // The report steps, when the transition yields any, run before the hang-up transition is
    // taken.
    auto report = transition(ConnectionEvent::disconnectAsked);
    setStatus(pick(texts::kDisconnecting));
    if (report) runSteps(*report);

    view_.setControlEnabled(Control::btn_speed, true);
    view_.setControlEnabled(Control::vt1, true);
    TransitionFacts facts{state_.ownPasswordDial == 1};
    facts.stopAutoChange = stopAutoChange;
    auto hangUp = transition(ConnectionEvent::hangUpDue, facts);
    // Controls and labels are reset before the hang-up steps run, so the window shows the
    // disconnected state first.
    giveBackControls(true);
    view_.setStatusBarPanel(0, pick(texts::kDisconnectedPanel));
    setStatus(pick(texts::kDisconnectedStatus));
    view_.setLabelRed(Label::linelabel, false);
    view_.setLabelRed(Label::datalabel, false);
    if (hangUp) runSteps(*hangUp);
}

// Tells the backend that a connection with credentials it issued has ended.
void ConnectionController::sendStopReport() {
    rasConnection_.CurrentStatusEx(state_.connectionHandle);
    // The state is refreshed first, so a link that has already dropped sends no stop report.
    if (rasConnection_.ConnectState() != platform::dial::kConnected) return;
    const service::ClientState& client = records_.client;
    ReportFacts facts = currentReportFacts();
    // Pending window messages are processed only after a successful post.
    if (service::tryPostForm(ports_.http, client.primaryHost, service::paths::kStopCheck,
                             stopReportFields(facts), service::kShortPostTimeout))
        ports_.events.processPendingEvents();
}

void ConnectionController::closeSteps() {
    try {
        records_.network.atClose();
    } catch (...) {
        // the hang-up below must still happen
    }
    HangUpAndRemoveEntry();
}

void ConnectionController::HangUpAndRemoveEntry() {
    platform::DialUp& dialUp = ports_.dialUp;
    // The handle is zeroed after hanging up, so a second call does not hang it up again.
    if (state_.connectionHandle != 0) {
        rasConnection_.DisconnectEx(state_.connectionHandle, kHangUpWait);
        state_.connectionHandle = 0;
    }
    // When the entry-name check returns 0, the procedure stops here, without touching active
    // connections or the entry.
    if (dialUp.validateEntryName(state_.entryName) == 0) return;
    // Only the first active connection is checked; if it uses this entry, it is hung up even when
    // its handle differs from the recorded one.
    if (auto active = dialUp.firstActiveConnection();
        active && active->entryName == state_.entryName)
        rasConnection_.DisconnectEx(active->handle, kHangUpWait);
    rasConnection_.EntryName = state_.entryName;
    dialUp.deleteEntry(state_.entryName);
    dialUp.deleteEntry(state_.entryName);
}

}  // namespace norvak::connection
