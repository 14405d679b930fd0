#pragma once

// Shared by the login tests: the stand-in backend in-process on ephemeral loopback ports,
// real HTTP, a registry and a key file in a temporary directory, and views that record
// what the login exchange does to the two windows.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devbackend/server/control_client.h"
#include "devbackend/server/dev_backend.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/file_key_secret_box.h"
#include "platform/linux/file_registry.h"
#include "platform/sim/recording_dialogs.h"
#include "platform/sim/recording_shell.h"
#include "service/client_state.h"
#include "service/login_exchange.h"
#include "service/login_view.h"
#include "support/temp_dir.h"

namespace norvak::test {

inline constexpr const char* kLoginTestData = R"({
  "node": {"serviceIp": "10.0.0.9", "version": "2.0", "level": "1", "interval": "218000"},
  "accounts": [
    {"user": "demo", "password": "demo123", "info": "有效期至2027-12-31", "infoEn": "valid until 2027-12-31"},
    {"user": "bob", "password": "p&ss word+中", "info": "bob-info"},
    {"user": "expired", "password": "x1", "state": "expire"},
    {"user": "trial", "password": "x2", "state": "useup"}
  ],
  "areas": [
    {"name": "香港", "lines": [{"name": "香港-01", "address": "127.0.1.1", "onlinerate": "98%"}]},
    {"name": "日本", "lines": [{"name": "日本-01", "address": "127.0.2.1", "onlinerate": "90%"}]}
  ]
})";

// The HTTP port with the exchanges' own time-outs. A test whose backend never answers
// caps them, so that it costs one second instead of the 30 s of a download; every other
// test keeps the real limits, so a slow loopback reply does not change its outcome.
class CappedTimeoutHttp : public platform::HttpClient {
  public:
    void capReadTimeouts(std::chrono::milliseconds cap) { cap_ = cap; }
    std::optional<std::string> get(const std::string& url,
                                   const platform::HttpOptions& options) override {
        return inner_.get(url, capped(options));
    }
    std::optional<std::string> postForm(const std::string& url, const std::string& body,
                                        const platform::HttpOptions& options) override {
        return inner_.postForm(url, body, capped(options));
    }

  private:
    platform::HttpOptions capped(platform::HttpOptions options) const {
        if (cap_) options.readTimeout = std::min(options.readTimeout, *cap_);
        return options;
    }
    platform::CurlHttpClient inner_;
    std::optional<std::chrono::milliseconds> cap_;
};

// The login window as the exchange sees it.
class RecordingLoginWindow : public service::LoginWindowView {
  public:
    enum class UpdateChoice { download, later };

    std::string user = "demo";
    std::string password = "demo123";
    bool remember = false;
    int language = 0;
    UpdateChoice updateChoice = UpdateChoice::later;

    std::string status;
    bool statusVisible = true;
    std::string focused;
    int updateWindowShown = 0;
    std::string downloadChosen;
    bool closed = false;
    bool noticeDestroyed = false;

    std::string typedUser() const override { return user; }
    std::string typedPassword() const override { return password; }
    bool rememberTicked() const override { return remember; }
    bool autoDialTicked() const override { return false; }
    int languageIndex() const override { return language; }
    void focusUser() override { focused = "edt_user"; }
    void focusPassword() override { focused = "edt_pass"; }
    void showStatus(const std::string& text) override {
        status = text;
        statusVisible = true;
    }
    void hideStatus() override { statusVisible = false; }
    void processPendingEvents() override {}
    void showUpdateWindow() override {
        ++updateWindowShown;
        if (updateChoice == UpdateChoice::download) downloadChosen = "2";
    }
    std::string updateDownloadChosen() const override { return downloadChosen; }
    void closeWindow() override { closed = true; }
    void destroyNoticeWindow() override { noticeDestroyed = true; }
};

class RecordingMainWindow : public service::LoginMainView {
  public:
    std::string userlabel, statuslabel = "未连接", localiplabel;
    bool routeTypeSelected = false;
    bool versionNoticeStarted = false;

    void setUserLabel(const std::string& text) override { userlabel = text; }
    void setStatusLabel(const std::string& text) override { statuslabel = text; }
    void setLocalIpLabel(const std::string& text) override { localiplabel = text; }
    void selectFirstRouteType() override { routeTypeSelected = true; }
    void startVersionNotice() override { versionNoticeStarted = true; }
};

// One client and one backend per test.
struct LoginRig {
    TempDir dir;
    devbackend::DevBackend backend{devbackend::parseBackendData(kLoginTestData),
                                   devbackend::BackendPorts{0, 0, 0, 0}};
    std::unique_ptr<devbackend::BackendControl> control;
    CappedTimeoutHttp http;
    platform::FileRegistry registry{dir.file("user.reg"), dir.file("machine.reg")};
    platform::FileKeySecretBox secrets{dir.file("keys") / "secret.key"};
    platform::RecordingDialogs dialogs;
    platform::RecordingShell shell;
    service::ClientState state;
    RecordingLoginWindow window;
    RecordingMainWindow mainWindow;

    LoginRig() {
        backend.start();
        control = std::make_unique<devbackend::BackendControl>("127.0.0.1", backend.controlPort());
    }

    void attempt() {
        service::LoginExchange exchange(state, {http, registry, secrets, dialogs, shell},
                                        backend.endpoints(), window, mainWindow);
        exchange.attempt();
    }

    // "role path" of every request the backend received, in order.
    std::vector<std::string> received() {
        std::vector<std::string> out;
        for (const auto& r : control->requests().value_or(std::vector<devbackend::Request>{}))
            out.push_back(std::string(devbackend::roleName(r.role)) + " " + r.path);
        return out;
    }
};

}  // namespace norvak::test
