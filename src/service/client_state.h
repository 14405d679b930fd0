#pragma once

#include <atomic>
#include <string>

#include "service/line_list.h"

namespace norvak::service {

// The one record of the logged-in client. Lives from start to exit; used on the
// user-interface thread, except UiLanguage, which latency workers read.
struct ClientState {
    // 1 Simplified Chinese, 2 English, 3 Traditional Chinese; 0 (none applied) acts as 1.
    std::atomic<int> UiLanguage{0};
    bool loggedIn = false;
    std::string userName;  // trimmed; set by a successful login
    std::string password;  // trimmed; set by a successful login

    std::string userHash;      // Md5Hex(Md5Hex(user) + user salt)
    std::string passwordHash;  // Md5Hex(Md5Hex(password) + password salt)
    std::string pairHash;      // Md5Hex(user + password)
    std::string pairHashTail;  // characters 11..32 of Md5Hex(pairHash)
    std::string viewKey;       // first 8 characters of Md5Hex(pairHashTail)
    std::string connectKeyA;   // Md5Hex(userHash + passwordHash + key salt A)
    std::string connectKeyB;   // Md5Hex(connectKeyA + key salt B)

    std::string primaryHost;    // "host:port" used after the node check
    std::string alternateHost;  // the other host; the user check falls back to it

    std::string publicIp;
    std::string serviceIp;
    std::string updateVersion;
    std::string updateLevel;
    std::string updateUrl;
    std::string statusReportInterval;  // milliseconds, decimal text
    std::string accountInfo;

    std::string registerUrl;
    std::string rechargeUrl;
    std::string changePasswordUrl;

    int updateNoticeCount = 0;
    service::LineListDocument lineList;
    std::string mainInitPending;  // "2" until the main window's first initialisation ran
    int searchAreaIndex = 0;
};

// Derives userHash, passwordHash, pairHash, pairHashTail and viewKey from the typed
// credentials, trimmed of leading and trailing blanks and control characters.
void deriveLoginHashes(ClientState& state, const std::string& typedUser,
                       const std::string& typedPassword);

// Derives connectKeyA and connectKeyB from userHash and passwordHash.
void deriveConnectKeys(ClientState& state);

}  // namespace norvak::service
