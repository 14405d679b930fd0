// The status reports of a connection with backend-issued credentials.
#include "connection/backend_posts.h"
#include "connection/connection_controller.h"
#include "connection/connection_texts.h"
#include "platform/clock.h"
#include "service/client_state.h"
#include "service/endpoints.h"

namespace norvak::connection {

// Besides gathering the figures, this method overwrites state_.serverAddress with the entry's
// canonical phone number when the dial-up layer gives one. Missing byte counts report as zero.
ReportFacts ConnectionController::currentReportFacts() {
    platform::DialUp& dialUp = ports_.dialUp;
    const service::ClientState& client = records_.client;
    platform::ByteCounts bytes =
        dialUp.byteCounts(state_.connectionHandle).value_or(platform::ByteCounts{});
    ReportFacts facts;
    if (auto tunnel = dialUp.tunnelAddresses(state_.connectionHandle))
        facts.clientAddress = tunnel->client;
    if (auto number = dialUp.canonicalPhoneNumber(rasConnection_.EntryName))
        state_.serverAddress = *number;
    facts.serverAddress = state_.serverAddress;
    facts.publicIp = client.publicIp;
    facts.connectionId = state_.connectionId;
    facts.userName = client.userName;
    facts.sent = bytes.sent;
    facts.received = bytes.received;
    facts.onlineSeconds = onlineSeconds(state_.connectStartTime, ports_.clock.now());
    return facts;
}

ConnectionController::ReportResult ConnectionController::SendStatusReport() {
    // The status is refreshed first, so a link that has dropped is reported as notConnected
    // without any request being posted.
    rasConnection_.CurrentStatusEx(state_.connectionHandle);
    if (!rasConnection_.isConnected()) return ReportResult::notConnected;

    const service::ClientState& client = records_.client;
    ReportFacts facts = currentReportFacts();

    std::optional<std::string> reply =
        service::tryPostForm(ports_.http, client.primaryHost, service::paths::kStatusCheck,
                             statusReportFields(facts), service::kShortPostTimeout);
    if (!reply) return ReportResult::requestFailed;
    // Window messages are let through before the reply is acted on.
    ports_.events.processPendingEvents();

    // A verdict ends the connection and tells the user, yet still counts as a handled reply.
    if (Verdict verdict = verdictOf(*reply); verdict != Verdict::none) {
        btn_disconnClick();
        setStatus(pick(texts::kVerdictStatus));
        showMessage(verdictMessage(verdict, language()));
    }
    return ReportResult::replyHandled;
}

void ConnectionController::statuscheck1Timer() {
    // A notConnected result still advances the state machine; only a failed request leaves it
    // waiting for the next tick.
    if (SendStatusReport() == ReportResult::requestFailed) return;
    transition(ConnectionEvent::firstReportAnswered);
}

void ConnectionController::statuscheck2Timer() {
    if (SendStatusReport() == ReportResult::requestFailed) return;
    transition(ConnectionEvent::secondReportAnswered);
}

void ConnectionController::statuscheckTimer() {
    SendStatusReport();
}

}  // namespace norvak::connection
