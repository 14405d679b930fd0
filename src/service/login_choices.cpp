#include "service/login_choices.h"

#include <charconv>

#include "holders/strings4.h"
#include "platform/registry.h"
#include "platform/secret_box.h"

namespace norvak::service {

LoginChoices loadLoginChoices(platform::Registry& registry, platform::SecretBox& secrets) {
    LoginChoices choices;
    try {
        holders::strings4 reg(registry);
        reg.SetRootKey(platform::RegistryRoot::CurrentUser);
        reg.OpenRegKey(kUserSettingsKey, true);
        reg.SetValueName("savepassword");
        choices.rememberPassword = reg.ReadFlagValue();
        if (choices.rememberPassword) {
            reg.SetValueName("username");
            choices.user = reg.ReadTextValue(false);
            reg.SetValueName("password");
            std::string stored = reg.ReadTextValue(false);
            // A value without the protected form's marker is an old plain password. A
            // protected form that cannot be opened (key file lost or damaged) counts as not
            // remembered: it is never shown or sent as if it were the password.
            if (auto opened = secrets.unprotect(stored))
                choices.password = *opened;
            else if (!secrets.isProtectedForm(stored))
                choices.password = stored;
            choices.credentialsRead = true;
        }
        reg.SetValueName("savelang");
        choices.savedLanguage = reg.ReadTextValue(false);
    } catch (const std::exception&) {
        // Silent, as every registry failure at the window's creation.
    }
    return choices;
}

void saveLoginChoices(platform::Registry& registry, platform::SecretBox& secrets,
                      const LoginChoicesToSave& choices) {
    try {
        holders::strings4 reg(registry);
        reg.SetRootKey(platform::RegistryRoot::CurrentUser);
        reg.OpenRegKey(kUserSettingsKey, true);
        reg.SetValueName("savepassword");
        reg.WriteFlagValue(choices.rememberPassword);
        reg.SetValueName("saveautodial");
        reg.WriteFlagValue(choices.autoDial);
        reg.SetValueName("savelang");
        reg.WriteTextValue(std::to_string(choices.languageIndex));
        if (choices.rememberPassword) {
            reg.SetValueName("username");
            reg.WriteTextValue(choices.typedUser);
            // Never in clear: when it cannot be protected, the old value is cleared instead.
            reg.SetValueName("password");
            reg.WriteTextValue(secrets.protect(choices.typedPassword).value_or(""));
        }
    } catch (const std::exception&) {
        // A login never fails on its settings.
    }
}

std::optional<int> parseLanguageIndex(const std::string& text) {
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

}  // namespace norvak::service
