#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/form_post.h"

namespace norvak::platform {
class HttpClient;
}

namespace norvak::connection {

// ipcheck: serverip, username, Upassword, checkcode.
service::FormFields ipCheckFields(const std::string& serverAddress, const std::string& userName,
                                  const std::string& password, const std::string& checkCode);

// What the status and stop reports tell about the connection.
struct ReportFacts {
    std::string serverAddress;
    std::string publicIp;
    std::string clientAddress;  // the tunnel's client address (status report)
    std::string connectionId;
    std::string userName;
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
    long long onlineSeconds = 0;
};

// statuscheck: serverip, userpeerip, clientip (tunnel), uniqueid, username, xmitdata,
// recvdata, onlinetime.
service::FormFields statusReportFields(const ReportFacts& facts);
// stopcheck: serverip, clientip (public address), uniqueid, username, xmitdata, recvdata,
// onlinetime.
service::FormFields stopReportFields(const ReportFacts& facts);

}  // namespace norvak::connection
