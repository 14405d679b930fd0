// The warning a user sees when norvak-helper cannot be used: in the interface language
// alone, one sentence why and one what to do, with the command that adds the user to the
// helper's group, for every reason the helper gives and for an unreachable helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/program/helper_notice.h"
#include "platform/remote/helper_channel.h"
#include "settings/languages.h"

namespace norvak {
namespace {

namespace wire = platform::wire;

// The reply has the helper's refusal shape. Its message contains "detail", which the tests check
// never reaches the text a user sees.
wire::Json refusal(const char* reason, const std::string& user = "alice") {
    wire::Json reply = wire::errorReply(wire::kRefused, "not allowed: the helper's detail");
    reply["reason"] = reason;
    reply["user"] = user;
    reply["group"] = "norvak";
    return reply;
}

// Whether the text holds only the words that stay in Latin letters in a Chinese sentence:
// names, commands and the system's own.
bool onlyNamesInLatin(std::string text) {
    // The full commands come first among the alternatives, so each is erased whole before a
    // shorter name inside it could match.
    static const std::regex kept(
        R"(sudo adduser alice norvak|sudo systemctl start norvak-helper\.socket|)"
        R"(sudo service norvak-helper start|systemd|Norvak|norvak|polkit|VPN|DNS|alice)");
    text = std::regex_replace(text, kept, "");
    // Digits, spaces and punctuation may remain; only an ASCII letter left over fails the check.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A byte of 0xE0 or above starts a three- or four-byte UTF-8 character, which covers the CJK
// characters. Two-byte characters such as accented Latin letters do not count.
bool hasChinese(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0xE0; });
}

// Sentences: the final stops of the language (a stop inside parentheses or quotes as well).
std::size_t sentences(const std::string& text, int language) {
    const std::string stop = language == settings::kLanguageEnglish ? ". " : "。";
    std::size_t count = 0;
    // The search resumes one byte past each hit, so each stop is counted once.
    for (std::size_t at = text.find(stop); at != std::string::npos; at = text.find(stop, at + 1))
        ++count;
    // An English text ending in "." has no space after its last stop, so it is counted here: "A.
    // B." gives 2.
    if (language == settings::kLanguageEnglish && text.ends_with(".")) ++count;
    return count;
}

TEST(HelperNotice, EveryProblemInTheInterfaceLanguageSaysWhyAndWhatToDo) {
    struct Case {
        const char* what;
        wire::Json reply;
        const char* command;
    };
    const Case cases[] = {
        {"not in the group, no polkit", refusal(wire::kNotInGroup), "sudo adduser alice norvak"},
        {"administrator needed, no agent", refusal(wire::kNeedsAdministrator),
         "sudo adduser alice norvak"},
        {"authentication dismissed", refusal(wire::kDismissed), "sudo adduser alice norvak"},
        {"polkit said no", refusal(wire::kDenied), "sudo adduser alice norvak"},
        {"too many connections", refusal(wire::kTooManyConnections), "Norvak"},
        {"a reason this window does not know", refusal("later-reason"),
         "sudo adduser alice norvak"},
        {"helper unreachable", wire::errorReply(platform::remote::kUnreachable, "no socket"),
         "sudo systemctl start norvak-helper.socket"},
    };
    for (const Case& c : cases) {
        for (int language : {settings::kLanguageUnset, settings::kLanguageSimplified,
                             settings::kLanguageEnglish, settings::kLanguageTraditional}) {
            SCOPED_TRACE(std::string(c.what) + ", language " + std::to_string(language));
            // The reply names its own user, and the command must contain that user, so the reply's
            // name is used over the local name "someone".
            const std::string text = app::helperProblemText(c.reply, language, "someone");
            EXPECT_NE(text.find(c.command), std::string::npos) << text;
            // A '{' left in the text would be an unfilled placeholder.
            EXPECT_EQ(text.find('{'), std::string::npos) << text;
            EXPECT_EQ(text.find("detail"), std::string::npos) << text;
            EXPECT_EQ(sentences(text, language), 2u) << text;
            if (language == settings::kLanguageEnglish) {
                EXPECT_FALSE(hasChinese(text)) << text;
            } else {
                // The unset language is checked here together with both Chinese variants.
                EXPECT_TRUE(onlyNamesInLatin(text)) << text;
                EXPECT_TRUE(text.ends_with("。")) << text;
            }
        }
    }
}

// The user name contains a simplified character. It must stay unconverted in the command and in
// the sentence, while the rest of the traditional text differs from the simplified.
TEST(HelperNotice, TraditionalChineseIsTheConversionAndLeavesTheNamesAlone) {
    for (const char* reason :
         {wire::kNotInGroup, wire::kNeedsAdministrator, wire::kDismissed, wire::kDenied}) {
        SCOPED_TRACE(reason);
        const std::string simplified =
            app::helperProblemText(refusal(reason, "li这"), settings::kLanguageSimplified, "");
        const std::string traditional =
            app::helperProblemText(refusal(reason, "li这"), settings::kLanguageTraditional, "");
        EXPECT_NE(traditional, simplified);
        EXPECT_NE(traditional.find("sudo adduser li这 norvak"), std::string::npos) << traditional;
        EXPECT_NE(traditional.find("用戶 li这"), std::string::npos) << traditional;
    }
}

// The reply has no user or group, so the text falls back to the local name passed in and the group
// "norvak", with the command in quotes.
TEST(HelperNotice, ARefusalWithoutNamesNamesThisUserAndTheDefaultGroup) {
    wire::Json reply = wire::errorReply(wire::kRefused, "not allowed");
    reply["reason"] = wire::kNotInGroup;
    const std::string text = app::helperProblemText(reply, settings::kLanguageEnglish, "bob");
    EXPECT_NE(text.find("The user bob "), std::string::npos) << text;
    EXPECT_NE(text.find("\"sudo adduser bob norvak\""), std::string::npos) << text;
}

// After the helper was lost: "put back" only when a helper answered and confirmed that it
// undid the journal in full; an unreachable helper means not yet, with how to start it.
TEST(HelperNotice, ALostHelperIsSaidToHaveRestoredTheNetworkOnlyWhenItConfirmsIt) {
    wire::Json restored = wire::okReply();
    restored["networkRestored"] = true;
    wire::Json notAll = wire::okReply();
    notAll["networkRestored"] = false;
    const struct {
        const char* what;
        wire::Json reply;
        app::HelperLossText text;
    } cases[] = {
        {"restarted, journal undone", restored, app::HelperLossText::Restored},
        {"restarted, something left", notAll, app::HelperLossText::Partly},
        {"an older helper that says nothing", wire::okReply(), app::HelperLossText::Partly},
        {"no helper", wire::errorReply(platform::remote::kUnreachable, "connection refused"),
         app::HelperLossText::NotRestoredYet},
        {"refuses this user now", refusal(wire::kNotInGroup), app::HelperLossText::Partly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only an explicit networkRestored of true gives Restored. False, a missing field, or a
        // refusal gives Partly, and only an unreachable helper gives NotRestoredYet.
        EXPECT_EQ(app::helperLossText(c.reply), c.text);
    }
    for (int language : {settings::kLanguageSimplified, settings::kLanguageTraditional}) {
        for (auto text : {app::HelperLossText::Restored, app::HelperLossText::NotRestoredYet,
                          app::HelperLossText::Partly}) {
            const std::string wording = app::helperLossWording(text, language);
            // Each Chinese wording holds Chinese characters and no Latin words apart from the kept
            // names.
            EXPECT_TRUE(hasChinese(wording) && onlyNamesInLatin(wording)) << wording;
        }
    }
    const std::string notYet =
        app::helperLossWording(app::HelperLossText::NotRestoredYet, settings::kLanguageEnglish);
    EXPECT_NE(notYet.find("\"sudo systemctl start norvak-helper.socket\""), std::string::npos);
    // The English not-yet wording gives the quoted start command and does not claim the settings
    // were put back.
    EXPECT_EQ(notYet.find("put the network settings back."), std::string::npos) << notYet;
}

}  // namespace
}  // namespace norvak
