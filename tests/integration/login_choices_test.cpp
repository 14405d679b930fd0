// The remembered login choices in a real registry file, and the protected password under
// a real per-user key file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "devbackend/server/dev_backend.h"
#include "holders/strings4.h"
#include "integration/login_fixture.h"
#include "service/login_choices.h"

namespace norvak::test {
namespace {

// These helpers read and write values under the current user's settings key, the same place the
// login saves its choices.
std::optional<std::string> readText(platform::Registry& registry, const char* name) {
    return registry.readText(platform::RegistryRoot::CurrentUser, service::kUserSettingsKey, name);
}
std::optional<std::uint32_t> readFlag(platform::Registry& registry, const char* name) {
    return registry.readFlag(platform::RegistryRoot::CurrentUser, service::kUserSettingsKey, name);
}
void writeText(platform::Registry& registry, const char* name, const std::string& value) {
    registry.writeText(platform::RegistryRoot::CurrentUser, service::kUserSettingsKey, name, value);
}

// Old credentials are written first, so each row can tell whether the login overwrote them or left
// them alone.
TEST(LoginChoices, SuccessfulLoginRemembersAsTyped) {
    struct Row {
        const char* name;
        bool remember;
        int language;
    };
    for (const Row& row : {Row{"ticked", true, 1}, Row{"unticked", false, 2}}) {
        SCOPED_TRACE(row.name);
        LoginRig rig;
        writeText(rig.registry, "username", "old-user");
        writeText(rig.registry, "password", "old-password");
        // The stored language starts one above the chosen index. This shows savelang is taken from
        // the window's language index, not from the state.
        rig.state.UiLanguage = row.language + 1;
        // The spaces around the user name must survive into the registry, because the remembered
        // name is stored as typed and is not trimmed.
        rig.window.user = " bob ";
        rig.window.password = "p&ss word+中";
        rig.window.remember = row.remember;
        rig.window.language = row.language;
        rig.attempt();
        ASSERT_TRUE(rig.state.loggedIn);

        EXPECT_EQ(readFlag(rig.registry, "savepassword"), row.remember ? 1u : 0u);
        EXPECT_EQ(readFlag(rig.registry, "saveautodial"), 0u);
        EXPECT_EQ(readText(rig.registry, "savelang"), std::to_string(row.language));
        if (row.remember) {
            EXPECT_EQ(readText(rig.registry, "username"), " bob ");
            std::string stored = readText(rig.registry, "password").value_or("");
            // Only the sealed form is stored. Opening it with the same key file must give back the
            // typed password, spaces and non-ASCII character included.
            EXPECT_EQ(stored.find("p&ss"), std::string::npos) << "stored in clear";
            EXPECT_EQ(rig.secrets.unprotect(stored), "p&ss word+中");
            service::LoginChoices loaded = service::loadLoginChoices(rig.registry, rig.secrets);
            EXPECT_TRUE(loaded.rememberPassword);
            EXPECT_EQ(loaded.user, " bob ");
            EXPECT_EQ(loaded.password, "p&ss word+中");
        } else {
            // With remembering off, the old username and password are left in place, while the
            // flags and language are still written. Loading then reports that no credentials were
            // read.
            EXPECT_EQ(readText(rig.registry, "username"), "old-user");
            EXPECT_EQ(readText(rig.registry, "password"), "old-password");
            EXPECT_FALSE(service::loadLoginChoices(rig.registry, rig.secrets).credentialsRead);
        }
    }
}

TEST(LoginChoices, LoadingFollowsTheStoredValues) {
    struct Row {
        const char* name;
        std::function<void(platform::Registry&)> store;
        bool credentialsRead;
        std::string user, password, savedLanguage;
    };
    // Makes a store step that sets the remember flag to 1 and writes a padded user name, the given
    // password and the given language.
    auto remembered = [](const std::string& password, const std::string& language) {
        return [=](platform::Registry& r) {
            r.writeFlag(platform::RegistryRoot::CurrentUser, service::kUserSettingsKey,
                        "savepassword", 1);
            writeText(r, "username", " bob ");
            writeText(r, "password", password);
            writeText(r, "savelang", language);
        };
    };
    const std::vector<Row> rows = {
        {"nothing_stored", [](platform::Registry&) {}, false, "", "", ""},
        {"plain_password_of_an_old_installation", remembered("plain", "1"), true, " bob ", "plain",
         "1"},
        // A sealed password this key cannot open is not offered as the password itself.
        {"marked_but_not_openable", remembered("NVK1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "x"), true,
         " bob ", "", "x"},
        {"remembering_off_hides_credentials",
         [](platform::Registry& r) {
             r.writeFlag(platform::RegistryRoot::CurrentUser, service::kUserSettingsKey,
                         "savepassword", 0);
             writeText(r, "username", "bob");
             writeText(r, "savelang", "2");
         },
         false, "", "", "2"},
        // A flag stored as text fails its read: nothing after it is read.
        {"wrong_type_stops_reading",
         [](platform::Registry& r) {
             // The flag is written as text, so reading it as a number fails. The language written
             // after it is then not returned either.
             writeText(r, "savepassword", "1");
             writeText(r, "savelang", "1");
         },
         false, "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // Each row gets a fresh directory, registry files and key file, so no row sees another
        // row's values or key.
        platform::FileRegistry registry(dir.file("user.reg"), dir.file("machine.reg"));
        platform::FileKeySecretBox secrets(dir.file("secret.key"));
        row.store(registry);
        service::LoginChoices loaded = service::loadLoginChoices(registry, secrets);
        EXPECT_EQ(loaded.credentialsRead, row.credentialsRead);
        EXPECT_EQ(loaded.user, row.user);
        EXPECT_EQ(loaded.password, row.password);
        EXPECT_EQ(loaded.savedLanguage, row.savedLanguage);
    }
}

// Only a whole decimal string, with an optional minus sign, gives a number. A trailing space or an
// empty string gives no value.
TEST(LoginChoices, LanguageIndexParsesDecimalsOnly) {
    EXPECT_EQ(service::parseLanguageIndex("1"), 1);
    EXPECT_EQ(service::parseLanguageIndex("-1"), -1);
    EXPECT_EQ(service::parseLanguageIndex("x"), std::nullopt);
    EXPECT_EQ(service::parseLanguageIndex("1 "), std::nullopt);
    EXPECT_EQ(service::parseLanguageIndex(""), std::nullopt);
}

TEST(SecretBox, KeyIsPrivateAndOnlyItOpensTheText) {
    TempDir dir;
    // The key file sits in a directory that does not exist yet, so protecting creates both; their
    // modes are checked further down.
    platform::FileKeySecretBox box(dir.file("norvak") / "secret.key");
    EXPECT_EQ(box.unprotect("NVK1:AAAA"), std::nullopt) << "no key yet";
    auto sealed = box.protect("s3cret");
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(sealed->starts_with("NVK1:"));
    // Sealing the same text twice must give different results, while both still open to the same
    // text.
    EXPECT_NE(box.protect("s3cret"), sealed) << "a fresh nonce each time";
    EXPECT_EQ(box.unprotect(*sealed), "s3cret");
    // An empty secret survives protecting and unprotecting as an empty string, not as a failure.
    EXPECT_EQ(box.unprotect(box.protect("").value()), "");

    struct stat info {};
    ASSERT_EQ(::stat(box.keyFile().c_str(), &info), 0);
    // Only the owner may read or write the key file, and only the owner may enter its directory.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(box.keyFile().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::string tampered = *sealed;
    std::size_t middle = tampered.size() / 2;  // a byte of the ciphertext
    // Switching the character between 'A' and 'B' always changes it, so the tampered text differs
    // from the sealed one in exactly one place.
    tampered[middle] = tampered[middle] == 'A' ? 'B' : 'A';
    EXPECT_EQ(box.unprotect(tampered), std::nullopt);
    // A second key file creates its own key when it first protects. It must refuse text sealed
    // under the first key.
    platform::FileKeySecretBox otherUser(dir.file("other.key"));
    ASSERT_TRUE(otherUser.protect("x"));
    EXPECT_EQ(otherUser.unprotect(*sealed), std::nullopt);
}

}  // namespace
}  // namespace norvak::test
