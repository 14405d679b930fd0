/*
 * Turns dial-up state values into display text, gives DialUp a default dialWith that stores the
 * entry and credentials before dialling, and checks whether a text can be stored by the stack.
 * dialWith runs its three steps in order (entry, credentials, dial) and stops at the first nonzero
 * result code.
 */
#include "platform/dial_up.h"

namespace norvak::platform {

std::string dialStateText(std::uint32_t state) {
    // The array index is the progress step value, so the order must match the stack's steps; for
    // example, step 5 (kAuthenticate) gives "Authenticating". The 24 texts cover steps 0..23.
    static const char* const kProgress[] = {"Opening port",
                                            "Port opened",
                                            "Connecting device",
                                            "Device connected",
                                            "All devices connected",
                                            "Authenticating",
                                            "Authentication notify",
                                            "Retrying authentication",
                                            "Authentication callback",
                                            "Changing password",
                                            "Projecting",
                                            "Link speed",
                                            "Authentication acknowledged",
                                            "Reauthenticating",
                                            "Authenticated",
                                            "Preparing for callback",
                                            "Waiting for modem reset",
                                            "Waiting for callback",
                                            "Projected",
                                            "Starting authentication",
                                            "Callback complete",
                                            "Logging on to network",
                                            "Subentry connected",
                                            "Subentry disconnected"};
    if (state == dial::kConnected) return dial::kConnectedText;
    if (state == dial::kDisconnected) return "Disconnected";
    if (state == dial::kNoStatus) return "No status";
    // Only steps 0..23 reach the table. kNoStatus (601) is caught above, so dial errors 602..1000
    // fall through to the "Error" text: 691 gives "Error 691".
    if (state < std::size(kProgress)) return kProgress[state];
    // The five paused steps 0x1000..0x1004 all share one text.
    if (state >= 0x1000 && state <= 0x1004) return "Paused";
    return "Error " + std::to_string(state);
}

DialStart DialUp::dialWith(const std::string& name, const DialEntry& entry,
                           const DialCredentials& credentials, DialProgress progress) {
    // A failed write returns its code with handle 0, and nothing is dialled. Credentials are
    // written only once the entry has been stored.
    if (std::uint32_t result = writeEntry(name, entry)) return {result, 0};
    if (std::uint32_t result = writeCredentials(name, credentials)) return {result, 0};
    return dial(name, std::move(progress));
}

bool isStorableDialText(const std::string& text) {
    // Rejects every byte below 0x20 (NUL, tab, CR and LF included) and DEL. Bytes of 0x80 and
    // above, such as UTF-8, pass, and so does empty text.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace norvak::platform
