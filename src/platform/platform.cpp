#include "platform/platform.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/linux/curl_http_client.h"
#include "platform/linux/file_key_secret_box.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/pinger_linux.h"
#include "platform/linux/xdg_shell.h"

namespace norvak::platform {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The demo keeps its registry files apart from a real installation's.
std::filesystem::path demoDirectory() {
    std::filesystem::path dir = environment("NORVAK_DEMO_DIR");
    if (!dir.empty()) return dir;
    std::filesystem::path config = environment("XDG_CONFIG_HOME");
    if (config.empty()) config = std::filesystem::path(environment("HOME")) / ".config";
    return config / "norvak-demo";
}

}  // namespace

PlatformKind platformKindFromEnvironment() {
    return environment("NORVAK_PLATFORM") == "sim" ? PlatformKind::Sim : PlatformKind::Linux;
}

std::unique_ptr<Platform> makePlatform(PlatformKind kind) {
    auto platform = std::make_unique<Platform>();
    platform->http = std::make_unique<CurlHttpClient>();
    platform->shell = std::make_unique<XdgShell>();
    platform->secretBox =
        std::make_unique<FileKeySecretBox>(FileKeySecretBox::keyFileFromEnvironment());
    platform->pinger = std::make_unique<LinuxPinger>();
    if (kind == PlatformKind::Sim) {
        std::filesystem::path dir = demoDirectory();
        platform->registry = std::make_unique<FileRegistry>(dir / "user.reg", dir / "machine.reg");
    } else {
        platform->registry = FileRegistry::fromEnvironment();
    }
    return platform;
}

}  // namespace norvak::platform
