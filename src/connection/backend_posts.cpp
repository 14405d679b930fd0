/*
 * Builds the form fields of the ipcheck, status and stop posts from plain values, with the
 * counters turned into decimal text.
 */
#include "connection/backend_posts.h"

namespace norvak::connection {

service::FormFields ipCheckFields(const std::string& serverAddress, const std::string& userName,
                                  const std::string& password, const std::string& checkCode) {
    return {{"serverip", serverAddress},
            {"username", userName},
            {"Upassword", password},
            {"checkcode", checkCode}};
}

// The public address goes under userpeerip and the tunnel's client address under clientip.
service::FormFields statusReportFields(const ReportFacts& facts) {
    return {{"serverip", facts.serverAddress},
            {"userpeerip", facts.publicIp},
            {"clientip", facts.clientAddress},
            {"uniqueid", facts.connectionId},
            {"username", facts.userName},
            {"xmitdata", std::to_string(facts.sent)},
            {"recvdata", std::to_string(facts.received)},
            {"onlinetime", std::to_string(facts.onlineSeconds)}};
}

// Unlike the status report, this sends the public address under clientip and leaves out userpeerip
// and the tunnel address.
service::FormFields stopReportFields(const ReportFacts& facts) {
    return {{"serverip", facts.serverAddress},
            {"clientip", facts.publicIp},
            {"uniqueid", facts.connectionId},
            {"username", facts.userName},
            {"xmitdata", std::to_string(facts.sent)},
            {"recvdata", std::to_string(facts.received)},
            {"onlinetime", std::to_string(facts.onlineSeconds)}};
}

}  // namespace norvak::connection
