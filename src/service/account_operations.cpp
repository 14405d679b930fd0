/*
 * Checks, builds, sends and judges the forms for registering, recharging and changing a password.
 * submitAccountOperation runs the steps in order. checkAccountInput stops at the first refused
 * field, giving a message and the field to focus. accountRequestFields picks the operation's
 * fields, trimmed, plus machine facts for a registration. accountRequestUrl prefers a URL held in
 * the client state, and accountReplyVerdict maps the decoded reply text to a message and whether
 * the window closes.
 */
#include "service/account_operations.h"

#include <array>
#include <string_view>

#include "platform/http_client.h"
#include "service/account_texts.h"
#include "service/client_state.h"
#include "util/strings.h"
#include "util/text_codec.h"

namespace norvak::service {

namespace {

namespace texts = account_texts;

// Minimum lengths are counted in characters by characterCount after trimming; the card number and
// card password are checked only for length, not content.
constexpr std::size_t kShortestPassword = 6;
constexpr std::size_t kShortestCardId = 18;
constexpr std::size_t kShortestCardPassword = 12;

// A field absent from the map reads as empty, so it fails the emptiness checks just like a blank
// one.
std::string typedText(const TypedFields& typed, const std::string& name) {
    auto it = typed.find(name);
    return it == typed.end() ? std::string() : it->second;
}

std::string trimmedField(const TypedFields& typed, const std::string& name) {
    return util::trimmed(typedText(typed, name));
}

// Characters, not bytes: a UTF-8 continuation byte does not start one.
std::size_t characterCount(const std::string& text) {
    // A two-byte UTF-8 character counts once, since only its first byte fails the 10xxxxxx test;
    // for example, five such characters count 5, not 10.
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// Only ASCII letters and digits pass; any space, punctuation or non-ASCII byte refuses. An empty
// text passes, but checkUserName rejects that case first.
bool lettersAndDigitsOnly(const std::string& text) {
    for (unsigned char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

std::optional<InputRefusal> checkUserName(const TypedFields& typed) {
    const std::string user = trimmedField(typed, "UserID");
    if (user.empty()) return InputRefusal{texts::kUserEmpty, "UserID"};
    if (!lettersAndDigitsOnly(user)) return InputRefusal{texts::kUserCharacters, "UserID"};
    return std::nullopt;
}

// An open connection refuses before any field is looked at, and each check returns at the first
// refusal, so only one message is shown.
std::optional<InputRefusal> checkRegister(const TypedFields& typed, bool connected) {
    if (connected) return InputRefusal{texts::kDisconnectFirst, ""};
    if (auto refusal = checkUserName(typed)) return refusal;
    if (characterCount(trimmedField(typed, "Upassword")) < kShortestPassword)
        return InputRefusal{texts::kPasswordTooShort, "Upassword"};
    if (trimmedField(typed, "Upassword2").empty())
        return InputRefusal{texts::kConfirmEmpty, "Upassword2"};
    // Lengths are measured on trimmed text, but the two passwords are compared untrimmed, so
    // "secret " and "secret" differ and are refused.
    if (typedText(typed, "Upassword") != typedText(typed, "Upassword2"))
        return InputRefusal{texts::kPasswordsDiffer, "Upassword"};
    static constexpr std::array kContactFields{"User_True", "User_Mobile", "Email_Address",
                                               "User_QQ", "User_Address"};
    // Any one non-blank contact field is enough; with all five blank, the form is refused.
    for (const char* field : kContactFields)
        if (!trimmedField(typed, field).empty()) return std::nullopt;
    return InputRefusal{texts::kContactMissing, "Upassword"};
}

std::optional<InputRefusal> checkRecharge(const TypedFields& typed) {
    if (auto refusal = checkUserName(typed)) return refusal;
    if (trimmedField(typed, "Upassword").empty())
        return InputRefusal{texts::kPasswordEmpty, "Upassword"};
    // The card number is trimmed before its length check: 18 characters pass, and 17 are refused
    // with the card format message.
    const std::string card = trimmedField(typed, "mycardid");
    if (card.empty()) return InputRefusal{texts::kCardEmpty, "mycardid"};
    if (characterCount(card) < kShortestCardId) return InputRefusal{texts::kCardFormat, "mycardid"};
    const std::string cardPassword = trimmedField(typed, "mycardpass");
    if (cardPassword.empty()) return InputRefusal{texts::kCardPasswordEmpty, "mycardpass"};
    if (characterCount(cardPassword) < kShortestCardPassword)
        return InputRefusal{texts::kCardPasswordFormat, "mycardpass"};
    return std::nullopt;
}

std::optional<InputRefusal> checkChangePassword(const TypedFields& typed) {
    if (auto refusal = checkUserName(typed)) return refusal;
    if (trimmedField(typed, "Upassword").empty())
        return InputRefusal{texts::kOldPasswordEmpty, "Upassword"};
    if (characterCount(trimmedField(typed, "Upassword1")) < kShortestPassword)
        return InputRefusal{texts::kNewPasswordTooShort, "Upassword1"};
    if (trimmedField(typed, "Upassword2").empty())
        return InputRefusal{texts::kConfirmEmpty, "Upassword2"};
    // The new password and its confirmation must match exactly before trimming; the old password
    // is only checked for being non-blank.
    if (typedText(typed, "Upassword1") != typedText(typed, "Upassword2"))
        return InputRefusal{texts::kPasswordsDiffer, "Upassword1"};
    return std::nullopt;
}

}  // namespace

std::optional<InputRefusal> checkAccountInput(AccountOperation operation, const TypedFields& typed,
                                              bool connected) {
    switch (operation) {
        case AccountOperation::Register:
            return checkRegister(typed, connected);
        case AccountOperation::Recharge:
            return checkRecharge(typed);
        case AccountOperation::ChangePassword:
            return checkChangePassword(typed);
    }
    // Reached only for a value outside the three operations, which is then accepted without
    // checks.
    return std::nullopt;
}

FormFields accountRequestFields(AccountOperation operation, const TypedFields& typed,
                                const MachineFactValues& facts) {
    std::vector<const char*> names;
    switch (operation) {
        case AccountOperation::Register:
            names = {"UserID",      "Upassword",     "Upassword2", "User_True",
                     "User_Mobile", "Email_Address", "User_QQ",    "User_Address"};
            break;
        case AccountOperation::Recharge:
            names = {"UserID", "Upassword", "mycardid", "mycardpass"};
            break;
        case AccountOperation::ChangePassword:
            names = {"UserID", "Upassword", "Upassword1", "Upassword2"};
            break;
    }
    FormFields fields;
    // Values are sent trimmed and in the listed order; a field never typed goes as an empty value.
    for (const char* name : names) fields.emplace_back(name, trimmedField(typed, name));
    // Only a registration carries the machine facts, appended after the typed fields.
    if (operation == AccountOperation::Register) {
        fields.emplace_back("usersid", facts.usersid);
        fields.emplace_back("usermac", facts.usermac);
        fields.emplace_back("userpcname", facts.userpcname);
        fields.emplace_back("userosname", facts.userosname);
    }
    return fields;
}

std::string accountRequestUrl(AccountOperation operation, const service::ClientState& state,
                              const EndpointSettings& endpoints) {
    // A non-empty URL in the client state wins; otherwise the operation's path is joined to the
    // configured account host.
    switch (operation) {
        case AccountOperation::Register:
            return !state.registerUrl.empty() ? state.registerUrl
                                              : hostUrl(endpoints.accountHost, paths::kRegister);
        case AccountOperation::Recharge:
            return !state.rechargeUrl.empty() ? state.rechargeUrl
                                              : hostUrl(endpoints.accountHost, paths::kRecharge);
        case AccountOperation::ChangePassword:
            return !state.changePasswordUrl.empty()
                       ? state.changePasswordUrl
                       : hostUrl(endpoints.accountHost, paths::kChangePassword);
    }
    return {};
}

ReplyVerdict accountReplyVerdict(AccountOperation operation,
                                 const std::optional<std::string>& reply) {
    // A failed post (no reply) becomes empty text and falls through to the operation's generic
    // failure message; matches are exact, so "OK" or "ok " also fail.
    const std::string text = reply.value_or(std::string());
    switch (operation) {
        case AccountOperation::Register:
            if (text == "1") return {texts::kRegisterStopped, false};
            if (text == "2") return {texts::kUserExists, false};
            if (text == "ok") return {texts::kRegistered, true};
            return {texts::kRegisterFailed, false};
        case AccountOperation::Recharge:
            if (text == "1") return {texts::kWrongAccount, false};
            if (text == "2") return {texts::kWrongCard, false};
            if (text == "3") return {texts::kCardExpired, false};
            if (text == "ok") return {texts::kRecharged, true};
            return {texts::kRechargeFailed, false};
        case AccountOperation::ChangePassword:
            if (text == "1") return {texts::kWrongAccount, false};
            if (text == "ok") return {texts::kPasswordChanged, true};
            return {texts::kChangeFailed, false};
    }
    return {};
}

std::optional<std::string> postAccountRequest(platform::HttpClient& http, const std::string& url,
                                              const FormFields& fields) {
    // The post does not follow redirects and waits at most kShortPostTimeout for a reply; the
    // fixed user agent and Accept header go with every account request.
    platform::HttpOptions options;
    options.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    options.headers = {{"Accept", "text/html, */*"}};
    options.readTimeout = kShortPostTimeout;
    options.followRedirects = false;
    std::optional<std::string> body = http.postForm(url, encodeFormBody(fields), options);
    // A transport failure returns nothing; a body, even an empty one, is passed through
    // util::decodeReply.
    if (!body) return std::nullopt;
    return util::decodeReply(*body);
}

AccountOutcome submitAccountOperation(AccountOperation operation, const TypedFields& typed,
                                      const AccountRequestContext& context) {
    // A refused input posts nothing and returns the refusal's message and focus field, with both
    // flags false.
    if (auto refusal = checkAccountInput(operation, typed, context.connected))
        return {refusal->message, refusal->focus, false, false};
    MachineFactValues facts;
    // Facts are gathered only for a registration, and only when the context supplies a source;
    // otherwise default-constructed facts are sent.
    if (operation == AccountOperation::Register && context.machineFacts)
        facts = context.machineFacts();
    const FormFields fields = accountRequestFields(operation, typed, facts);
    const std::string url = accountRequestUrl(operation, context.state, context.endpoints);
    ReplyVerdict verdict =
        accountReplyVerdict(operation, postAccountRequest(context.http, url, fields));
    // After a post, the focus is empty and the third value is true; the window closes only when
    // the verdict says so.
    return {verdict.message, "", true, verdict.closeWindow};
}

}  // namespace norvak::service
