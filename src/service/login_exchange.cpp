/*
 * Drives one login from the login window through three backend requests and, on success, fills the
 * shared client state and the hidden main window. attempt runs checkInput, then runNodeCheck,
 * runUpdateCheck and runUserCheck in that order, and any of them returning false ends the attempt.
 * completeLogin follows only a reply that is not one of the known rejections. The node check's
 * parsed facts go into ClientState, and the user check and completeLogin rely on the hosts it set
 * there. After each blocking download, closedByUser is checked before anything else is shown or
 * asked.
 */
#include "service/login_exchange.h"

#include "holders/text_holder.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "service/client_state.h"
#include "service/form_post.h"
#include "service/login_choices.h"
#include "service/login_texts.h"
#include "service/login_view.h"
#include "util/label_text.h"
#include "util/strings.h"

namespace norvak::service {

namespace texts = login_texts;

namespace {

// The fourth "-"-separated piece of `field` (as `pieces` holds them) with its sign:
// SplitFive drops the empty piece that a minus sign leaves behind ("x--1" gives "x" and
// "1"), so two separators right before the piece mean it was negative.
std::string signedFourthPiece(const std::string& field, const util::SplitFiveResult& pieces) {
    // An empty fourth piece gives an empty interval. Otherwise each piece is searched for from the
    // end of the one before, so `at` ends at the fourth piece's start; if any piece is not found,
    // the unsigned piece is returned. For "2.1-3-x--30" the pieces are "2.1", "3", "x" and "30";
    // "30" starts right after "x--", so "-30" comes back.
    if (pieces[3].empty()) return {};
    std::size_t at = 0;
    for (int k = 0; k < 4; ++k) {
        at = field.find(pieces[k], at);
        if (at == std::string::npos) return pieces[3];
        if (k < 3) at += pieces[k].size();
    }
    if (at >= 2 && field[at - 1] == '-' && field[at - 2] == '-') return "-" + pieces[3];
    return pieces[3];
}

}  // namespace

// Splits on "|" first, then each field on its own separator; a fifth field is never read. The
// update URL is what follows "(" up to the first ")", so a fourth field "(u)" gives "u".
NodeCheckReply parseNodeCheckReply(const std::string& reply) {
    NodeCheckReply facts;
    auto fields = util::splitFive(reply, "|");
    auto addresses = util::splitFive(fields[0], "-");
    facts.publicIp = addresses[0];
    facts.serviceIp = addresses[1];
    auto update = util::splitFive(fields[1], "-");
    facts.updateVersion = update[0];
    facts.updateLevel = update[1];
    facts.statusReportInterval = signedFourthPiece(fields[1], update);
    facts.assignedHost = fields[2];
    auto opened = util::splitFive(fields[3], "(");
    facts.updateUrl = util::splitFive(opened[0], ")")[0];
    return facts;
}

std::string LoginExchange::pick(const settings::Wording& wording) const {
    return settings::PickWording(state_.UiLanguage, wording);
}

void LoginExchange::showMessage(const std::string& text) {
    ports_.dialogs.message(settings::applicationTitle(state_.UiLanguage), text);
}

// The flag is set first, and the Done guard clears it on every return or exception. A click or
// Enter that arrives during processPendingEvents or a request's local loop therefore returns at
// once.
void LoginExchange::attempt() {
    if (running_) return;
    running_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};
    if (!checkInput()) return;
    // Emptiness was tested on the text as typed; the user check is sent the trimmed text, while
    // deriveLoginHashes receives the untrimmed text.
    const std::string user = util::trimmed(window_.typedUser());
    const std::string password = util::trimmed(window_.typedPassword());
    service::deriveLoginHashes(state_, window_.typedUser(), window_.typedPassword());

    window_.showStatus(pick(texts::kConnecting));
    // Lets the status line paint before the blocking node check starts.
    window_.processPendingEvents();

    // Later steps read what the node check stored in state_, so the order cannot change.
    if (!runNodeCheck()) return;
    if (!runUpdateCheck()) return;
    if (!runUserCheck(user, password)) return;
}

bool LoginExchange::checkInput() {
    const std::string title = settings::applicationTitle(state_.UiLanguage);
    if (window_.typedUser().empty()) {
        ports_.dialogs.warning(title, pick(texts::kUserEmpty));
        window_.focusUser();
        return false;
    }
    if (window_.typedPassword().empty()) {
        ports_.dialogs.warning(title, pick(texts::kPasswordEmpty));
        window_.focusPassword();
        return false;
    }
    return true;
}

bool LoginExchange::runNodeCheck() {
    bool fromPrimary = true;
    // The fallback host is asked only when the primary reply is empty; a closed window ends the
    // attempt before the fallback or any message.
    std::string reply = holders::downloadText(ports_.http, endpoints_.nodeCheckUrl);
    if (window_.closedByUser()) return false;
    if (reply.empty()) {
        fromPrimary = false;
        reply =
            holders::downloadText(ports_.http, hostUrl(endpoints_.fallbackHost, paths::kNodeCheck));
        if (window_.closedByUser()) return false;
    }
    if (reply.empty()) {
        showMessage(pick(texts::kServiceNoAnswer));
        window_.hideStatus();
        return false;
    }
    NodeCheckReply facts = parseNodeCheckReply(reply);
    state_.publicIp = facts.publicIp;
    state_.serviceIp = facts.serviceIp;
    state_.updateVersion = facts.updateVersion;
    state_.updateLevel = facts.updateLevel;
    state_.statusReportInterval = facts.statusReportInterval;
    state_.updateUrl = facts.updateUrl;
    // Whichever host answered comes first. With the primary reply, the assigned host is primary
    // and the fallback host is the alternate; with the fallback reply, the two swap.
    state_.primaryHost = fromPrimary ? facts.assignedHost : endpoints_.fallbackHost;
    state_.alternateHost = fromPrimary ? endpoints_.fallbackHost : facts.assignedHost;
    return true;
}

bool LoginExchange::runUpdateCheck() {
    // Only the exact text "2.1" leads to the update path; any other version, including an empty
    // one, lets the login go on.
    if (state_.updateVersion != "2.1") return true;
    state_.updateNoticeCount = 0;
    mainWindow_.startVersionNotice();
    // Level "3" closes the login window while loggedIn is still false, so the program ends after
    // the update URL is opened.
    if (state_.updateLevel == "3") {
        window_.closeWindow();
        ports_.shell.openUrl(state_.updateUrl);
        return false;
    }
    window_.showStatus(pick(texts::kUpdateAvailable));
    window_.showUpdateWindow();
    // Choosing Download ("2") also ends the program; any other choice goes on to the user check.
    if (window_.updateDownloadChosen() == "2") {
        window_.closeWindow();
        return false;
    }
    return true;
}

bool LoginExchange::runUserCheck(const std::string& user, const std::string& password) {
    // Posts the trimmed user and password to the language variant of the user check path, using
    // the hosts the node check put in state_.
    std::string reply = postFormWithFallback(
        ports_.http, state_, languageVariant(paths::kUserCheck, state_.UiLanguage),
        {{"UserID", user}, {"Upassword", password}}, kShortPostTimeout);
    if (window_.closedByUser()) return false;
    if (reply.empty()) {
        showMessage(pick(texts::kUnreachable));
        window_.hideStatus();
        window_.focusUser();
        return false;
    }
    // Three fixed replies are rejections, shown both as a message and on the status line; any
    // other non-empty reply is taken as the account text and completes the login.
    const settings::Wording* rejection = reply == "error"    ? &texts::kAccountError
                                         : reply == "expire" ? &texts::kAccountExpired
                                         : reply == "useup"  ? &texts::kAccountUsedUp
                                                             : nullptr;
    if (rejection) {
        showMessage(pick(*rejection));
        window_.showStatus(pick(*rejection));
        window_.focusUser();
        return false;
    }
    completeLogin(user, password, reply);
    return true;
}

void LoginExchange::completeLogin(const std::string& user, const std::string& password,
                                  const std::string& reply) {
    // loggedIn is set before the window can close, since closeWindow lets the program go on only
    // when it is true; the account URLs all use the primary host chosen by the node check.
    state_.loggedIn = true;
    state_.changePasswordUrl = hostUrl(state_.primaryHost, paths::kChangePassword);
    state_.registerUrl = hostUrl(state_.primaryHost, paths::kRegister);
    state_.rechargeUrl = hostUrl(state_.primaryHost, paths::kRecharge);
    state_.userName = user;
    state_.password = password;
    // Shown in a label and a tray notice only: kept to what they can show.
    state_.accountInfo = util::labelText(reply);

    mainWindow_.setUserLabel(pick(texts::kUserLabelPrefix) + user + "  " + state_.accountInfo);
    mainWindow_.setStatusLabel(pick(texts::kDisconnected));
    mainWindow_.setLocalIpLabel(pick(texts::kLocalIpPrefix) + state_.publicIp);

    // The choices are saved from the window as typed (untrimmed), after the labels are set;
    // saveLoginChoices swallows its own failures.
    LoginChoicesToSave choices;
    choices.rememberPassword = window_.rememberTicked();
    choices.autoDial = window_.autoDialTicked();
    choices.languageIndex = window_.languageIndex();
    choices.typedUser = window_.typedUser();
    choices.typedPassword = window_.typedPassword();
    saveLoginChoices(ports_.registry, ports_.secrets, choices);

    std::string listUrl =
        hostUrl(state_.primaryHost, languageVariant(paths::kLineList, state_.UiLanguage)) +
        lineListQuery(state_.viewKey, user);
    std::string lineList = holders::downloadText(ports_.http, listUrl);
    // A window closed during the line list download undoes loggedIn, so the close the user caused
    // ends the program.
    if (window_.closedByUser()) {
        state_.loggedIn = false;  // closed while the list was loading: the program ends
        return;
    }
    state_.lineList.load(lineList);

    try {
        mainWindow_.selectFirstRouteType();
    } catch (const std::exception&) {
        // Ignored, as the route mode is applied again by the main window's initialisation.
    }
    window_.closeWindow();
    window_.destroyNoticeWindow();
}

bool versionNoticeTick(service::ClientState& state, platform::Dialogs& dialogs) {
    // runUpdateCheck resets the count to 0, so the first two ticks show the balloon and the third
    // returns false to stop the timer. The count grows even when the version is not "2.1".
    if (state.updateNoticeCount > 1) return false;
    if (state.updateVersion == "2.1") {
        dialogs.balloon(settings::PickWording(state.UiLanguage, login_texts::kUpdateNoticeTitle),
                        settings::PickWording(state.UiLanguage, login_texts::kUpdateNoticeText),
                        std::chrono::seconds(10));
    }
    ++state.updateNoticeCount;
    return true;
}

}  // namespace norvak::service
