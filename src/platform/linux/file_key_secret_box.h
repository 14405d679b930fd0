#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/secret_box.h"

namespace norvak::platform {

// SecretBox with AES-256-GCM under a random per-user key kept in a file of mode 0600 (in
// a directory of mode 0700). The key file is created on the first protect(). Protected
// form: "NVK1:" + Base64(nonce, ciphertext, tag).
class FileKeySecretBox : public SecretBox {
  public:
    explicit FileKeySecretBox(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

    // $NORVAK_SECRET_KEY_FILE, else $XDG_DATA_HOME/norvak/secret.key, else
    // ~/.local/share/norvak/secret.key.
    static std::filesystem::path keyFileFromEnvironment();

    std::optional<std::string> protect(const std::string& secret) override;
    std::optional<std::string> unprotect(const std::string& stored) override;
    bool isProtectedForm(const std::string& stored) const override;

    const std::filesystem::path& keyFile() const { return keyFile_; }

  private:
    std::optional<std::string> readKey() const;
    std::optional<std::string> readOrCreateKey();

    std::filesystem::path keyFile_;
};

}  // namespace norvak::platform
