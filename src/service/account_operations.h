#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "service/endpoints.h"
#include "service/form_post.h"
#include "settings/languages.h"

namespace norvak::platform {
class HttpClient;
}
namespace norvak::service {
struct ClientState;
}

namespace norvak::service {

// The three operations of the account windows.
enum class AccountOperation { Register, Recharge, ChangePassword };

// The texts of a window's boxes as typed, by form field name ("UserID", "Upassword" ...).
using TypedFields = std::map<std::string, std::string>;

// The facts about the computer that a registration sends; a fact that could not be read
// is empty.
struct MachineFactValues {
    std::string usersid;
    std::string usermac;
    std::string userpcname;
    std::string userosname;
};

// A refused input: its message and the field that takes the focus ("" for none).
struct InputRefusal {
    settings::Wording message;
    std::string focus;
};

// The local checks of an operation, stopping at the first failure. A registration is
// refused while a connection is up; the other two are allowed.
std::optional<InputRefusal> checkAccountInput(AccountOperation operation, const TypedFields& typed,
                                              bool connected);

// The form fields in the backend's order, each value trimmed; the machine facts are
// appended to a registration.
FormFields accountRequestFields(AccountOperation operation, const TypedFields& typed,
                                const MachineFactValues& facts);

// The URL built by the login when there was one, else the account host's.
std::string accountRequestUrl(AccountOperation operation, const service::ClientState& state,
                              const EndpointSettings& endpoints);

// What a reply means: its message and whether the window closes. nullopt (no answer) and
// the empty reply fall to the failure message.
struct ReplyVerdict {
    settings::Wording message;
    bool closeWindow = false;
};
ReplyVerdict accountReplyVerdict(AccountOperation operation,
                                 const std::optional<std::string>& reply);

// The form post of an account operation (read time-out 2000 ms), decoded; nullopt when it
// failed.
std::optional<std::string> postAccountRequest(platform::HttpClient& http, const std::string& url,
                                              const FormFields& fields);

// One click on a window's submit button, from the checks to the reply's verdict.
struct AccountOutcome {
    settings::Wording message;
    std::string focus;  // the field to focus after a refused input
    bool sent = false;  // the request went out
    bool closeWindow = false;
};
struct AccountRequestContext {
    platform::HttpClient& http;
    const service::ClientState& state;
    const EndpointSettings& endpoints;
    bool connected = false;
    // Read only for a registration that passed its checks.
    std::function<MachineFactValues()> machineFacts;
};
AccountOutcome submitAccountOperation(AccountOperation operation, const TypedFields& typed,
                                      const AccountRequestContext& context);

}  // namespace norvak::service
