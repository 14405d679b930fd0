// The settings store: defaults, the option checks with their warnings, the writes, the
// in-memory copy, the advanced options and the machine settings key.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>

#include "platform/sim/memory_registry.h"
#include "settings/languages.h"
#include "settings/settings_file_problems.h"
#include "settings/settings_store.h"

namespace norvak::settings {
namespace {

using platform::RegistryRoot;
// The per-user key the option tests read and write; the saved selection lives under a separate
// LocalMachine key.
constexpr const char* kUserKey = "Software\\norvakredovi";

// The options group with the designed initial values.
class FakeOptions : public MainOptionsView {
  public:
    bool aclcheck() const override { return acl; }
    void setAclcheck(bool ticked) override { acl = ticked; }
    std::string acltime() const override { return aclTime; }
    void setAcltime(const std::string& text) override { aclTime = text; }
    bool shortcutkeycheck() const override { return hotKey; }
    void setShortcutkeycheck(bool ticked) override { hotKey = ticked; }
    std::string shortcutname() const override { return hotKeyName; }
    void setShortcutname(const std::string& text) override { hotKeyName = text; }
    bool acldelcheck() const override { return clean; }
    void setAcldelcheck(bool ticked) override { clean = ticked; }
    bool redialcheck() const override { return redial; }
    void setRedialcheck(bool ticked) override { redial = ticked; }
    std::string redialtime() const override { return redialTime; }
    void setRedialtime(const std::string& text) override { redialTime = text; }
    bool stoplocalcheck() const override { return block; }
    void setStoplocalcheck(bool ticked) override { block = ticked; }
    // Warnings are collected rather than shown, so a test can require exactly one and compare its
    // text.
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    // Each hot key registration records its key code; releases are only counted.
    void SetHotKeyClick(unsigned key) override { registered.push_back(key); }
    void ReleaseHotKey() override { ++released; }

    bool acl = false, hotKey = false, clean = false, redial = false, block = false;
    // These start values are what the empty-registry test expects to survive a load.
    std::string aclTime = "180", hotKeyName = "F6", redialTime = "30";
    std::vector<std::string> warnings;
    std::vector<unsigned> registered;
    int released = 0;
};

// Records what the advanced dialog is told. The typed list starts at kDefaultTypedDnsList, so a
// test can tell whether a load overwrote it.
class FakeAdvanced : public AdvancedOptionsView {
  public:
    void selectDnsChoice(const std::string& c) override { choice = c; }
    void setDnsListText(const std::string& text) override { typedList = text; }
    void setTaskmincheck(bool ticked) override { taskMin = ticked; }
    bool taskmincheck() const override { return taskMin; }
    std::string choice, typedList = kDefaultTypedDnsList;
    bool taskMin = false;
};

// Each test gets a fresh in-memory registry, an empty ClientSettings and a language value. store
// is declared after all three, so they exist when it is constructed. Assigning to language
// switches the store's warning language.
class SettingsStoreTest : public ::testing::Test {
  protected:
    std::string text(const char* name) {
        return registry.readText(RegistryRoot::CurrentUser, kUserKey, name).value_or("<none>");
    }
    // Reads a numeric flag from the user key; empty when nothing is stored.
    std::optional<std::uint32_t> flag(const char* name) {
        return registry.readFlag(RegistryRoot::CurrentUser, kUserKey, name);
    }

    platform::MemoryRegistry registry;
    ClientSettings settings;
    std::atomic<int> language{0};
    SettingsStore store{registry, settings, language};
    FakeOptions options;
};

// With nothing stored, the views keep their start values and the DNS choice falls back to 1. Each
// switch in the in-memory copy reads '1', the store's value for off; '2' means on, as the save
// test shows.
TEST_F(SettingsStoreTest, EmptyRegistryKeepsTheDesignedDefaults) {
    store.LoadMainOptions(options);
    FakeAdvanced advanced;
    store.LoadAdvancedOptions(advanced);

    EXPECT_EQ(options.aclTime, "180");
    EXPECT_EQ(options.redialTime, "30");
    EXPECT_EQ(options.hotKeyName, "F6");
    EXPECT_FALSE(options.acl || options.hotKey || options.clean || options.redial || options.block);
    EXPECT_EQ(advanced.choice, "1");
    EXPECT_EQ(advanced.typedList, kDefaultTypedDnsList);
    EXPECT_EQ(settings.dnsChoice, "");
    EXPECT_EQ(settings.dnsServers, "");
    for (const std::string* field :
         {&settings.autoChangeOn, &settings.hotKeyOn, &settings.cacheCleanOn, &settings.redialOn,
          &settings.localBlockOn, &settings.minimizeOnConnect}) {
        EXPECT_EQ(*field, "1");
    }
    EXPECT_EQ(options.released, 1) << "an unticked hot key box releases the key";
    EXPECT_TRUE(options.registered.empty());
}

TEST_F(SettingsStoreTest, CheckRefusesWithTheFirstFailingWarning) {
    // Minimums are inclusive, 30 seconds for the interval and 15 for redial, and both are checked
    // even when their boxes are unticked. The 'both boxes' row also has a short interval, a short
    // redial and an empty hot key, yet only the both-boxes warning appears, so that check runs
    // first. A non-integer value, trailing blank included, gets English text even under language
    // 0.
    const struct {
        const char* name;
        bool acl, redial;
        const char* aclTime;
        const char* redialTime;
        const char* hotKey;
        int language;
        const char* warning;  // nullptr: passes
    } cases[] = {
        {"defaults", false, false, "180", "30", "F6", 0, nullptr},
        {"interval 30", true, false, "30", "30", "F6", 0, nullptr},
        {"interval 29", false, false, "29", "30", "F6", 0, "间隔时间不能小于30秒"},
        {"redial 15", false, true, "180", "15", "F6", 0, nullptr},
        {"redial 14", false, false, "180", "14", "F6", 0, "自动重拨间隔时间不能小于15秒"},
        {"both boxes", true, true, "29", "14", "", 0, "自动换IP和自动重拨不能同时启用"},
        {"both boxes, English", true, true, "180", "30", "F6", 2,
         "Auto redial and Auto Change IP cannot simultaneously enabled"},
        {"empty interval", false, false, "", "30", "F6", 0, "间隔时间不能为空"},
        {"empty redial", false, false, "180", "", "F6", 2, "auto redial Interval can not be empty"},
        {"empty hot key", false, false, "180", "30", "", 0, "热键不能为空"},
        {"letters", false, false, "abc", "30", "F6", 0, "'abc' is not a valid integer value"},
        {"trailing blank", false, false, "180", "30 ", "F6", 0,
         "'30 ' is not a valid integer value"},
        {"interval 29, English", false, false, "29", "30", "F6", 2,
         "Interval Time cannot be less than 30 seconds"},
        {"redial 14, English", false, false, "180", "14", "F6", 2,
         "auto redial Interval Time cannot be less than 15 seconds"},
        {"hot key, English", false, false, "180", "30", "", 2, "Hotkey can not be empty"},
        {"empty interval, English", false, false, "", "30", "F6", 2, "Interval can not be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOptions view;
        view.acl = c.acl;
        view.redial = c.redial;
        view.aclTime = c.aclTime;
        view.redialTime = c.redialTime;
        view.hotKeyName = c.hotKey;
        language = c.language;
        EXPECT_EQ(store.CheckMainOptions(view), c.warning == nullptr);
        if (c.warning) {
            EXPECT_EQ(view.warnings, std::vector<std::string>{c.warning});
        } else {
            EXPECT_TRUE(view.warnings.empty());
        }
    }
    // Language 3 expects the language 0 text passed through ToTraditional.
    language = 3;
    FakeOptions both;
    both.acl = both.redial = true;
    store.CheckMainOptions(both);
    EXPECT_EQ(both.warnings,
              std::vector<std::string>{ToTraditional("自动换IP和自动重拨不能同时启用")});
}

// Text boxes are written as text values and check boxes as flags of 0 or 1. A ticked hot key box
// registers the code the store maps HOME to, 0x24, and the copy records each ticked box as '2'.
TEST_F(SettingsStoreTest, SaveWritesTypedValuesAndLoadReadsThemBack) {
    options.acl = true;
    options.aclTime = "45";
    options.hotKey = true;
    options.hotKeyName = "HOME";
    options.clean = true;
    options.redialTime = "20";
    options.block = true;
    ASSERT_TRUE(store.SaveMainOptions(options));

    EXPECT_EQ(text("acltime"), "45");
    EXPECT_EQ(flag("aclcheck"), 1u);
    EXPECT_EQ(text("shortcutname"), "HOME");
    EXPECT_EQ(flag("shortcutkeycheck"), 1u);
    EXPECT_EQ(flag("acldelcheck"), 1u);
    EXPECT_EQ(text("redialtime"), "20");
    EXPECT_EQ(flag("redialcheck"), 0u);
    EXPECT_EQ(flag("stoplocalcheck"), 1u);
    EXPECT_EQ(options.registered, std::vector<unsigned>{0x24});
    EXPECT_EQ(settings.autoChangeOn, "2");
    EXPECT_EQ(settings.autoChangeSeconds, "45");
    EXPECT_EQ(settings.hotKeyName, "HOME");
    EXPECT_EQ(settings.redialOn, "1");
    EXPECT_EQ(settings.localBlockOn, "2");

    // Clearing the box keeps the interval copy; only the switch turns off.
    options.acl = false;
    options.aclTime = "90";
    ASSERT_TRUE(store.SaveMainOptions(options));
    EXPECT_EQ(settings.autoChangeOn, "1");
    EXPECT_EQ(settings.autoChangeSeconds, "45");

    // A second store with its own ClientSettings over the same registry shows the values come from
    // the registry, not from the first store's copy.
    FakeOptions loaded;
    ClientSettings copy;
    SettingsStore reader(registry, copy, language);
    reader.LoadMainOptions(loaded);
    EXPECT_EQ(loaded.aclTime, "90");
    EXPECT_FALSE(loaded.acl);
    EXPECT_TRUE(loaded.hotKey);
    EXPECT_EQ(loaded.hotKeyName, "HOME");
    EXPECT_TRUE(loaded.clean);
    EXPECT_EQ(loaded.redialTime, "20");
    EXPECT_TRUE(loaded.block);
    EXPECT_EQ(copy.hotKeyOn, "2");
    EXPECT_EQ(copy.cacheCleanOn, "2");
}

// Both boxes ticked fails the check, so the save stops before any registry write or copy update.
TEST_F(SettingsStoreTest, RefusedCheckWritesNothing) {
    options.acl = options.redial = true;
    EXPECT_FALSE(store.SaveMainOptions(options));
    EXPECT_EQ(text("acltime"), "<none>");
    EXPECT_FALSE(flag("aclcheck").has_value());
    EXPECT_EQ(settings.autoChangeOn, "");
}

// Each load step succeeds or fails on its own values. A text where the aclcheck flag belongs
// leaves that box and its copy field untouched while the hot key, redial and DNS steps still load.
// LoadMainOptions also copies the stored DNS choice into settings.
TEST_F(SettingsStoreTest, LoadStepsFailAlone) {
    registry.writeText(RegistryRoot::CurrentUser, kUserKey, "aclcheck", "yes");  // wrong type
    registry.writeText(RegistryRoot::CurrentUser, kUserKey, "shortcutname", "F13");
    registry.writeFlag(RegistryRoot::CurrentUser, kUserKey, "shortcutkeycheck", 1);
    registry.writeFlag(RegistryRoot::CurrentUser, kUserKey, "redialcheck", 1);
    registry.writeText(RegistryRoot::CurrentUser, kUserKey, "redialtime", "25");
    registry.writeText(RegistryRoot::CurrentUser, kUserKey, "selectdnsindex", "1");
    registry.writeText(RegistryRoot::CurrentUser, kUserKey, "selectdnsvalue", "8.8.8.8");
    store.LoadMainOptions(options);

    EXPECT_FALSE(options.acl);
    EXPECT_EQ(settings.autoChangeOn, "") << "the failing step set nothing";
    EXPECT_EQ(settings.hotKeyOn, "2");
    EXPECT_EQ(settings.hotKeyName, "F13");
    EXPECT_TRUE(options.registered.empty()) << "a name outside the table registers nothing";
    EXPECT_EQ(settings.redialOn, "2");
    EXPECT_EQ(settings.redialSeconds, "25");
    EXPECT_EQ(settings.dnsChoice, "1");
    EXPECT_EQ(settings.dnsServers, "") << "choice 1 ignores the stored list";
}

TEST_F(SettingsStoreTest, AdvancedOptionsFillTheDialogAndTheCopy) {
    registry.writeText(RegistryRoot::CurrentUser, kUserKey, "selectdnsindex", "6");
    registry.writeText(RegistryRoot::CurrentUser, kUserKey, "selectdnsvalue", "1.1.1.1,1.0.0.1");
    registry.writeFlag(RegistryRoot::CurrentUser, kUserKey, "taskmincheck", 1);
    FakeAdvanced advanced;
    store.LoadAdvancedOptions(advanced);
    EXPECT_EQ(advanced.choice, "6");
    EXPECT_EQ(advanced.typedList, "1.1.1.1,1.0.0.1");
    EXPECT_TRUE(advanced.taskMin);
    EXPECT_EQ(settings.dnsServers, "1.1.1.1,1.0.0.1");
    EXPECT_EQ(settings.minimizeOnConnect, "2");

    // With choice 3 the stored list still reaches settings.dnsServers, but the dialog keeps its
    // default typed list.
    registry.writeText(RegistryRoot::CurrentUser, kUserKey, "selectdnsindex", "3");
    registry.writeText(RegistryRoot::CurrentUser, kUserKey, "selectdnsvalue",
                       "223.5.5.5,223.6.6.6");
    FakeAdvanced second;
    store.LoadAdvancedOptions(second);
    EXPECT_EQ(second.choice, "3");
    EXPECT_EQ(second.typedList, kDefaultTypedDnsList) << "only choice 6 shows the list";
    EXPECT_EQ(settings.dnsServers, "223.5.5.5,223.6.6.6");
}

// The area and line are written as numbers and read back as text.
TEST_F(SettingsStoreTest, MachineKeyKeepsTheSelectionAndSwallowsRefusal) {
    EXPECT_TRUE(store.writeSavedSelection(2, 5));
    std::optional<SavedSelection> saved = store.readSavedSelection();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->area, "2");
    EXPECT_EQ(saved->line, "5");

    // A registry refusing LocalMachine writes makes writeSavedSelection report false.
    platform::MemoryRegistry locked;
    locked.setRefuseWrites(RegistryRoot::LocalMachine, true);
    SettingsStore lockedStore(locked, settings, language);
    EXPECT_FALSE(lockedStore.writeSavedSelection(1, 1));

    registry.writeFlag(RegistryRoot::LocalMachine, "SOFTWARE\\norvakredovi", "IPCombobox2", 3);
    EXPECT_FALSE(store.readSavedSelection().has_value()) << "a flag where a text belongs";
}

// What the store found wrong with its file, in each interface language: no English under a
// Chinese interface, the file names as they are.
TEST(SettingsFileProblems, AreToldInTheInterfaceLanguage) {
    using Problem = platform::RegistryProblem;
    const std::string file = "/home/u/.config/norvak/user.reg";
    const std::string aside = file + ".damaged.7";
    // Builds a problem of the given kind. Only KeptAside carries the aside name, and all problems
    // share the file and the parse reason.
    auto problem = [&](Problem::Kind kind, int line, int error, bool replacedOldest = false) {
        Problem made;
        made.kind = kind;
        made.file = file;
        made.aside = kind == Problem::Kind::KeptAside ? aside : "";
        made.replacedOldest = replacedOldest;
        made.line = line;
        made.reason = "missing closing quote";
        made.error = error;
        return made;
    };
    // One problem per kind, plus a KeptAside that replaced the oldest copy and a second Unreadable
    // carrying an OS error.
    const Problem problems[] = {
        problem(Problem::Kind::KeptAside, 4, 0),
        problem(Problem::Kind::KeptAside, 1, 0, true),
        problem(Problem::Kind::NotKeptAside, 2, EACCES),
        problem(Problem::Kind::Unreadable, 0, 0),
        problem(Problem::Kind::Unreadable, 0, EIO),
        problem(Problem::Kind::ForeignLink, 0, 0),
    };
    // Removes every occurrence of both names, the aside first: it begins with the file name, so
    // removing the file first would leave its suffix behind.
    auto withoutNames = [&](std::string text) {
        for (const std::string& name : {aside, file})
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name))
                text.erase(at, name.size());
        return text;
    };
    // In both Chinese languages the text must name the file and, names aside, contain no ASCII
    // letter and no '{'. This means neither the English reason, nor an error description, nor an
    // unfilled placeholder comes through.
    for (const Problem& problem : problems) {
        for (int language : {kLanguageSimplified, kLanguageTraditional}) {
            const std::string text = describeSettingsFileProblem(problem, language);
            SCOPED_TRACE(text);
            EXPECT_NE(text.find(file), std::string::npos);
            const std::string rest = withoutNames(text);
            EXPECT_EQ(
                std::count_if(rest.begin(), rest.end(),
                              [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }),
                0);
            EXPECT_EQ(rest.find('{'), std::string::npos);
        }
        // English text must name the file right after 'The settings file'.
        const std::string english = describeSettingsFileProblem(problem, kLanguageEnglish);
        EXPECT_NE(english.find("The settings file " + file), std::string::npos) << english;
    }
    EXPECT_EQ(describeSettingsFileProblem(problems[0], kLanguageSimplified),
              "设置文件 " + file + " 第 4 行有误，原内容已另存为 " + aside + "。");
    // EACCES appears as its lower-case description in parentheses, and the parse reason is left
    // out.
    EXPECT_EQ(describeSettingsFileProblem(problems[2], kLanguageEnglish),
              "The settings file " + file +
                  " has an error on line 2 and could not be kept aside (permission denied); "
                  "settings are not saved until the file is repaired or moved away.");
}

}  // namespace
}  // namespace norvak::settings
