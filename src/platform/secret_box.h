#pragma once

#include <optional>
#include <string>

namespace norvak::platform {

// Protects a secret (the remembered password) so that only the same user on the same
// computer can read it back. Protected texts are printable and carry a marker, so a plain
// text stored by an older installation is never mistaken for a protected one.
class SecretBox {
  public:
    virtual ~SecretBox() = default;
    // The protected form, or nullopt when protection is not possible (then nothing should
    // be stored).
    virtual std::optional<std::string> protect(const std::string& secret) = 0;
    // The secret, or nullopt when the text is not a protected form this user can open.
    virtual std::optional<std::string> unprotect(const std::string& stored) = 0;
    // Whether the text carries the marker of a protected form (opened or not), so that a
    // form that cannot be opened (key lost or damaged) is never taken for a plain text.
    virtual bool isProtectedForm(const std::string& /*stored*/) const { return false; }
};

}  // namespace norvak::platform
