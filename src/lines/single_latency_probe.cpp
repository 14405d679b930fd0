/*
 * Runs the single latency test and formats its output lines. cesuClick looks up the selector's
 * line in the area's line list and decodes the first comma field of its value into an address. It
 * then sends up to kEchoCount echoes one after another, passing each result to ICMPReply and
 * processing pending window messages in between. While a series runs, running_ and the disabled
 * button turn away a second start.
 */
#include "lines/single_latency_probe.h"

#include "lines/lines_texts.h"
#include "service/descramble.h"
#include "settings/languages.h"
#include "util/strings.h"

namespace norvak::lines {

// Cuts the label at the first comma, or keeps the whole text when there is none. 1000 ms or more
// reads as a time-out and 0 or less as under 1 ms, so "A,B" with 35 gives "A:  time=35 ms".
std::string singleReplyText(const std::string& lineSelectorText, long long milliseconds) {
    const std::string label = lineSelectorText.substr(0, lineSelectorText.find(','));
    if (milliseconds >= 1000) return "Request timed out.";
    if (milliseconds <= 0) return label + ":  time<1 ms";
    return label + ":  time=" + std::to_string(milliseconds) + " ms";
}

void SingleLatencyProbe::cesuClick() {
    if (running_) return;
    const std::string line = host_.lineSelectorText();
    if (line.find(texts::kSelectServerPlaceholder) != std::string::npos ||
        util::trimmed(line).empty()) {
        host_.focusLineSelector();
        return;
    }
    const int language = state_.UiLanguage.load();
    const service::LineEntry* entry = state_.lineList.findEntry(host_.areaSelectorText(), line);
    const std::string value = entry ? entry->value : std::string();
    // A missing entry is reported, but the series still runs with an empty address.
    if (value.empty())
        host_.showMessage(settings::PickWording(language, texts::kSingleLineMissing));
    const std::string address =
        value.empty() ? std::string() : service::DecodeLineAddress(util::splitFive(value, ",")[0]);

    view_.clearReplies();
    view_.showBesideMainWindow();

    running_ = true;
    host_.setCesuEnabled(false);
    const platform::EchoRequest request{address, kPayloadSize, 64, kReceiveTimeout};
    for (int i = 0; i < kEchoCount; ++i) {
        const platform::EchoResult result = pinger_.echo(request);
        // Only a Failed outcome ends the series; any other non-reply outcome is shown as a full
        // time-out.
        if (result.outcome == platform::EchoOutcome::Failed) break;
        ICMPReply(result);
        // Window messages run here, so a click can arrive in the middle of the series; the
        // running_ check at the top turns it away.
        host_.processPendingEvents();
    }
    host_.setCesuEnabled(true);
    running_ = false;
}

void SingleLatencyProbe::ICMPReply(const platform::EchoResult& result) {
    const std::string line = host_.lineSelectorText();
    if (line.empty()) {
        host_.showMessage(
            settings::PickWording(state_.UiLanguage.load(), texts::kSingleReplyLineMissing));
    }
    // No echo reply reads as a reply that took the whole receive time-out.
    const long long milliseconds = result.outcome == platform::EchoOutcome::Reply
                                       ? platform::wholeMilliseconds(result.roundTrip)
                                       : kReceiveTimeout.count();
    view_.addReply(singleReplyText(line, milliseconds));
}

}  // namespace norvak::lines
