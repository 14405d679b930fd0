// End to end against the stand-in backend over real HTTP on loopback: login through the
// service layer, connect on the simulated dial-up stack, two status reports, disconnect.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "connection/connection_controller.h"
#include "devbackend/server/connection_exchanges.h"
#include "devbackend/server/dev_backend.h"
#include "platform/linux/curl_http_client.h"
#include "platform/secret_box.h"
#include "platform/sim/recording_shell.h"
#include "service/client_state.h"
#include "service/login_exchange.h"
#include "service/login_view.h"
#include "support/connection_harness.h"

using namespace norvak;
using namespace std::chrono_literals;

namespace {

// The node's status interval of 218000 ms is the one the periodic status timer is expected to use.
// The account is the one LoginWindow types, and the tests dial the second of the two lines.
const char* kData = R"({
  "node": {"serviceIp": "127.0.0.1", "version": "2.0", "level": "1", "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "有效期至2027-12-31"}],
  "areas": [{"name": "香港", "lines": [
    {"name": "香港-01", "address": "127.0.1.1", "onlinerate": "98%", "marknum": "1", "l2tpstatus": "1", "mode": "0"},
    {"name": "香港-Fast-03", "address": "127.0.1.3", "onlinerate": "90%", "marknum": "2", "l2tpstatus": "1", "mode": "0"}
  ]}]
})";

// The login window always offers the demo account, with no remembered password, no auto-dial and
// the first language; every other call does nothing.
class LoginWindow : public service::LoginWindowView {
  public:
    std::string typedUser() const override { return "demo"; }
    std::string typedPassword() const override { return "demo123"; }
    bool rememberTicked() const override { return false; }
    bool autoDialTicked() const override { return false; }
    int languageIndex() const override { return 0; }
    void focusUser() override {}
    void focusPassword() override {}
    void showStatus(const std::string&) override {}
    void hideStatus() override {}
    void processPendingEvents() override {}
    void showUpdateWindow() override {}
    std::string updateDownloadChosen() const override { return ""; }
    void closeWindow() override {}
    void destroyNoticeWindow() override {}
};

// Main-window labels that ignore every update; the tests read the harness view instead.
class MainLabels : public service::LoginMainView {
  public:
    void setUserLabel(const std::string&) override {}
    void setStatusLabel(const std::string&) override {}
    void setLocalIpLabel(const std::string&) override {}
    void selectFirstRouteType() override {}
    void startVersionNotice() override {}
};

// Protection always fails, so the test relies on no stored secret.
class NoSecrets : public platform::SecretBox {
  public:
    std::optional<std::string> protect(const std::string&) override { return std::nullopt; }
    std::optional<std::string> unprotect(const std::string&) override { return std::nullopt; }
};

using Fields = std::vector<std::pair<std::string, std::string>>;

class ConnectionBackendTest : public testing::Test {
  protected:
    // The backend starts before the login, which must succeed for any connect test to run. After
    // login the connect keys are derived and the second line is chosen. The default dial outcome
    // of 1000 bytes sent and 5000 received per second produces the traffic figures the reports are
    // checked against.
    void SetUp() override {
        backend.start();
        LoginWindow window;
        MainLabels labels;
        NoSecrets secrets;
        platform::RecordingShell shell;
        service::LoginExchange login(h.client, {curl, h.registry, secrets, h.dialogs, shell},
                                     backend.endpoints(), window, labels);
        login.attempt();
        ASSERT_TRUE(h.client.loggedIn);
        service::deriveConnectKeys(h.client);
        h.view.area = "香港";
        h.view.line = "香港-Fast-03";
        platform::SimDialOutcome outcome;
        outcome.sentPerSecond = 1000;
        outcome.receivedPerSecond = 5000;
        h.dialUp.setDefaultOutcome(outcome);
    }
    // One click starts the dial; after 2 s on the simulated clock, one run of the dial status
    // timer finds it connected.
    void connect() {
        h.c().btn_connClick();
        h.advance(2000ms);
        h.c().dialupstatusTimer();
    }
    // Fields of every request the backend received at path, in the order it received them.
    std::vector<Fields> received(const std::string_view path) {
        std::vector<Fields> found;
        for (const auto& request : backend.script().requests())
            if (request.path == path) found.push_back(request.fields);
        return found;
    }

    devbackend::DevBackend backend{devbackend::parseBackendData(kData),
                                   devbackend::BackendPorts{0, 0, 0, 0}};
    platform::CurlHttpClient curl;
    // The harness sends its HTTP through the curl client, so requests really cross loopback.
    test::ConnectionHarness h{&curl};
};

TEST_F(ConnectionBackendTest, ConnectReportTwiceAndDisconnect) {
    connect();
    ASSERT_EQ(h.state().connected, 1);
    EXPECT_EQ(h.state().ownPasswordDial, 0);
    const std::string id = h.state().connectionId;
    const std::string publicIp = h.client.publicIp;
    ASSERT_FALSE(publicIp.empty());

    // Traffic is counted from the connection at 2 s: at 4 s that is 2 s × 1000 = 2000 sent and 2 s
    // × 5000 = 10000 received.
    h.advance(2000ms);  // 4 s after the dial start
    h.c().statuscheck1Timer();
    h.advance(16000ms);
    h.c().statuscheck2Timer();
    // Once both startup reports are done, only the periodic report remains, using the node's
    // interval.
    EXPECT_FALSE(h.c().timers().statuscheck1.isActive());
    EXPECT_FALSE(h.c().timers().statuscheck2.isActive());
    EXPECT_TRUE(h.c().timers().statuscheck.isActive());
    EXPECT_EQ(h.c().timers().statuscheck.interval(), 218000);
    h.c().btn_disconnClick();
    EXPECT_EQ(h.state().connected, 0);
    EXPECT_EQ(h.view.status(), "连接已经断开");

    auto ipchecks = received(service::paths::kIpCheck);
    ASSERT_EQ(ipchecks.size(), 1u);
    // The single IP check names the chosen line's address, the account and the check code the
    // backend expects for it.
    EXPECT_EQ(ipchecks[0], (Fields{{"serverip", "127.0.1.3"},
                                   {"username", "demo"},
                                   {"Upassword", "demo123"},
                                   {"checkcode", devbackend::checkCodeFor("demo", "demo123")}}));
    // the dial used the account the backend issued (the entry is gone by now)
    EXPECT_TRUE(h.dialUp.entryNames().empty());

    auto reports = received(service::paths::kStatusCheck);
    ASSERT_EQ(reports.size(), 2u);
    auto report = [&](const char* xmit, const char* recv, const char* online) {
        return Fields{{"serverip", "127.0.1.3"}, {"userpeerip", publicIp}, {"clientip", "10.8.0.6"},
                      {"uniqueid", id},          {"username", "demo"},     {"xmitdata", xmit},
                      {"recvdata", recv},        {"onlinetime", online}};
    };
    // At 20 s the second report counts 18 s of traffic: 18 × 1000 = 18000 and 18 × 5000 = 90000.
    EXPECT_EQ(reports[0], report("2000", "10000", "4"));
    EXPECT_EQ(reports[1], report("18000", "90000", "20"));

    auto stops = received(service::paths::kStopCheck);
    ASSERT_EQ(stops.size(), 1u);
    // The stop report carries the last counters and online time, with the public IP as clientip.
    EXPECT_EQ(stops[0], (Fields{{"serverip", "127.0.1.3"},
                                {"clientip", publicIp},
                                {"uniqueid", id},
                                {"username", "demo"},
                                {"xmitdata", "18000"},
                                {"recvdata", "90000"},
                                {"onlinetime", "20"}}));
}

TEST_F(ConnectionBackendTest, IssuedCredentialsReachTheDialUpStack) {
    // The dial never finishes, so the entry still exists when its credentials are read.
    h.dialUp.scriptDial(platform::SimDialOutcome::pendingForEver());
    h.c().btn_connClick();
    auto credentials = h.dialUp.credentials(h.state().entryName);
    ASSERT_TRUE(credentials);
    // The dial uses the name and password the backend issued, not the login account.
    EXPECT_EQ(credentials->userName, devbackend::issuedDialName("demo"));
    EXPECT_EQ(credentials->password, devbackend::issuedDialPassword("demo", "127.0.1.3"));
}

TEST_F(ConnectionBackendTest, ScriptedVerdictAndFailedIpCheck) {
    // A scripted text verdict answers the next status check in place of the normal reply.
    backend.script().add({"statuscheck", std::nullopt, devbackend::ScriptedReply::Kind::text,
                          std::string(build::kStatusTokenB)});
    connect();
    h.advance(2000ms);
    h.c().statuscheck1Timer();
    // The verdict drops the connection, shows its dialog and sends exactly one stop report.
    EXPECT_EQ(h.state().connected, 0);
    EXPECT_EQ(h.view.status(), "已经断开");
    EXPECT_EQ(h.dialogs.shown.back().text, "您的帐户已经已过期，请充值后再试");
    EXPECT_EQ(received(service::paths::kStopCheck).size(), 1u);

    devbackend::ScriptedReply failure;
    failure.exchange = "ipcheck";
    failure.kind = devbackend::ScriptedReply::Kind::status;
    failure.status = 500;
    // An HTTP 500 on the IP check stops the connect before any dial is attempted: the dial count
    // is unchanged and the busy status is shown.
    backend.script().add(failure);
    const int dials = h.dialUp.dialCount();
    h.c().btn_connClick();
    EXPECT_EQ(h.dialUp.dialCount(), dials);
    EXPECT_EQ(h.view.status(), "服务器繁忙或此时网络质量差，请更换线路或稍后再试");
}

}  // namespace
