#pragma once

#include <optional>
#include <string>

namespace norvak::platform {
class Registry;
class SecretBox;
}  // namespace norvak::platform

namespace norvak::service {

// The user settings key of the client.
inline constexpr const char* kUserSettingsKey = "Software\\norvakredovi";

// The login choices as the login window's creation reads them. Reading stops at the first
// failure (a value of the wrong type): what comes after it stays unread.
struct LoginChoices {
    bool rememberPassword = false;  // savepassword
    bool credentialsRead = false;   // user and password below were read (remembering on)
    std::string user;               // username, as typed when it was saved
    std::string password;           // password, taken out of its protected form
    std::string savedLanguage;      // savelang as stored ("" when absent)
};

LoginChoices loadLoginChoices(platform::Registry& registry, platform::SecretBox& secrets);

// What a successful login remembers.
struct LoginChoicesToSave {
    bool rememberPassword = false;  // chkpass
    bool autoDial = false;          // chkstatus
    int languageIndex = 0;          // item index of lang
    std::string typedUser;          // saved only when remembering, as typed
    std::string typedPassword;      // saved only when remembering, protected
};

// Writes the choices; every failure is swallowed (a login never fails on its settings).
// A password that cannot be protected is stored as "", so none is ever stored in clear.
void saveLoginChoices(platform::Registry& registry, platform::SecretBox& secrets,
                      const LoginChoicesToSave& choices);

// The item index of a stored savelang: nullopt when the text is not a decimal integer.
std::optional<int> parseLanguageIndex(const std::string& text);

}  // namespace norvak::service
