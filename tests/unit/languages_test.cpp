/*
 * Checks the language layer: picking a wording by language number, simplified-to-traditional
 * conversion, the table loader's handling of bad dictionary files, the per-language application
 * title, and the caption table that window controls take their text from. The conversion tests
 * check what it keeps as well as what it changes: the character count, every ASCII character, and
 * any bytes that are not UTF-8. The thread test must come first so that it is the first to touch
 * the shared table. The caption tests look rows up by window, control and column, and check that
 * the table holds no duplicate keys.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "settings/captions.h"
#include "settings/languages.h"
#include "support/temp_dir.h"

namespace norvak::settings {
namespace {

// Bytes of the form 10xxxxxx continue a character and are skipped; every other byte starts one, so
// a stray byte counts as one character.
std::size_t codePoints(const std::string& utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// The ASCII characters of a text in order (they never occur inside a multi-byte character).
std::string asciiOf(const std::string& utf8) {
    std::string out;
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    }
    return out;
}

// Handles only values from 0x80 to 0xFFFF. For example, 0x4E00 becomes E4 B8 80.
std::string utf8Of(char32_t value) {
    std::string out;
    if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
    } else {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (value & 0x3F));
    return out;
}

// First in the file so that the shared table is still unloaded: worker threads picking
// wordings may be the first to convert.
TEST(ToTraditional, FirstUseFromSeveralThreadsGivesOneResult) {
    std::vector<std::future<std::string>> results;
    for (int i = 0; i < 8; ++i) {
        // Eight tasks start at once, so several may reach the still-unloaded table together. Each
        // must still get the full conversion.
        results.push_back(std::async(std::launch::async, [] { return ToTraditional("线路连接"); }));
    }
    for (auto& result : results) EXPECT_EQ(result.get(), "線路連接");
}

TEST(PickWording, ChoosesByLanguage) {
    const std::vector<std::tuple<int, std::string>> cases = {
        {0, "断开连接"}, {1, "断开连接"}, {2, "Disconnect"},
        {3, "斷開連接"}, {7, "断开连接"}, {-1, "断开连接"},
    };
    // Language 2 gives English and 3 the traditional conversion of the simplified text. Every
    // other number, including 0, 7 and -1, gives the simplified text.
    for (const auto& [language, expected] : cases) {
        SCOPED_TRACE(language);
        EXPECT_EQ(PickWording(language, "断开连接", "Disconnect"), expected);
        EXPECT_EQ(PickWording(language, Wording{"断开连接", "Disconnect"}), expected);
    }
}

TEST(ToTraditional, KnownConversions) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"线路", "線路"},
        {"动态版", "動態版"},
        {"简体中文", "簡體中文"},
        {"连接", "連接"},
        // Taiwan forms after the character conversion.
        {"启用连接", "啟用連接"},
        {"为", "為"},
        {"里面", "裡面"},
        {"自动清理IE缓存和Cookies", "自動清理IE緩存和Cookies"},
        {"Norvak ADSL Client v2.0 (x86) 123!?", "Norvak ADSL Client v2.0 (x86) 123!?"},
        {"", ""},
    };
    // Pure ASCII text and the empty string pass through unchanged.
    for (const auto& [simplified, traditional] : cases) {
        EXPECT_EQ(ToTraditional(simplified), traditional) << simplified;
    }
}

TEST(ToTraditional, KeepsLengthAndNonChineseCharacters) {
    std::vector<std::string> texts = {
        "自动清理IE缓存和Cookies",
        "欢迎使用Norvak动态版 v2.0",
        "模式: 模式二",
        "时间间隔为：",
        "帐户注册，请稍候……",
        "😀发干后里面",
    };
    // Every caption's designed and simplified text is checked as well.
    for (const CaptionRow& row : captionRows()) {
        texts.emplace_back(row.designed);
        texts.emplace_back(row.simplified);
    }
    for (const std::string& text : texts) {
        const std::string converted = ToTraditional(text);
        EXPECT_EQ(codePoints(converted), codePoints(text)) << text;
        EXPECT_EQ(asciiOf(converted), asciiOf(text)) << text;
    }
    // Every character of the main CJK block converts to exactly one character.
    std::string block;
    // The block holds 20992 characters of three UTF-8 bytes each; the converted text must count as
    // many.
    for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) block += utf8Of(c);
    EXPECT_EQ(codePoints(ToTraditional(block)), codePoints(block));
}

TEST(ToTraditional, PassesBytesThatAreNotUtf8) {
    // \xFF can start no UTF-8 character, and \xE7\xBA is a three-byte start cut short. Both pass
    // through as they are, while the valid characters around them convert.
    const std::string text = std::string("线\xFF路\xE7\xBA") + "A";  // stray and cut-off bytes
    EXPECT_EQ(ToTraditional(text), std::string("線\xFF路\xE7\xBA") + "A");
}

TEST(TraditionalTable, UnreadableDictionaryConvertsNothing) {
    test::TempDir dir;
    const std::string garbage = dir.file("garbage.ocd2").string();
    std::ofstream(garbage) << "OPENCC_MARISA_0.2.5 but not really a dictionary";
    const std::string foreign = dir.file("foreign.ocd2").string();
    std::ofstream(foreign) << "not a dictionary";
    const std::string truncated = dir.file("truncated.ocd2").string();
    {
        // The first 200 bytes of the real dictionary make a file that starts like a real one but
        // stops early.
        std::ifstream real(traditionalDictionaryPath(), std::ios::binary);
        std::string head(200, '\0');
        real.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(truncated, std::ios::binary) << head;
    }
    const std::string empty = dir.file("empty.ocd2").string();
    std::ofstream{empty};
    for (const std::string& path :
         {dir.file("missing.ocd2").string(), garbage, foreign, truncated, empty}) {
        // Each bad file loads as an empty table, and convert then returns its input unchanged.
        const TraditionalTable table = TraditionalTable::load(path);
        EXPECT_TRUE(table.empty()) << path;
        EXPECT_EQ(table.convert("线路 Line"), "线路 Line") << path;
    }
}

TEST(ApplicationTitle, PerLanguage) {
    EXPECT_EQ(applicationTitle(0), "Norvak动态版 v2.0");
    EXPECT_EQ(applicationTitle(1), "Norvak动态版 v2.0");
    EXPECT_EQ(applicationTitle(2), "Norvak ADSL Client v2.0");
    EXPECT_EQ(applicationTitle(3), "Norvak動態版 v2.0");
    // A language number outside those handled falls back to the simplified title.
    EXPECT_EQ(applicationTitle(9), kSimplifiedTitle);
}

TEST(Captions, PerLanguage) {
    struct Case {
        CaptionWindow window;
        std::string control;
        int column;
        int language;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {CaptionWindow::login, "btn_login", -1, 1, "登  录"},
        {CaptionWindow::login, "btn_login", -1, 2, "Login"},
        {CaptionWindow::login, "btn_login", -1, 3, "登  錄"},
        {CaptionWindow::login, "Label3", -1, 1, "欢迎使用Norvak动态版 v2.0"},
        {CaptionWindow::login, "Label3", -1, 2, "Welcome to use Norvak ADSL Client v2.0"},
        {CaptionWindow::login, "Label3", -1, 3, "Norvak動態版 v2.0"},
        {CaptionWindow::main, "acldelcheck", -1, 2, "Auto clean  IE cache and Cookies"},
        {CaptionWindow::main, "acldelcheck", -1, 3, "自動清理IE緩存和Cookies"},
        {CaptionWindow::main, "sLabel2", -1, 1, "地区:"},
        {CaptionWindow::main, "sLabel2", -1, 3, "地區:"},
        {CaptionWindow::main, "sLabel6", -1, 1, "时间间隔为："},
        {CaptionWindow::main, "protocollabel", -1, 2, "Protocol: Mode two"},
        {CaptionWindow::main, "N18", -1, 1, "启动连接"},
        {CaptionWindow::main, "vt1", 1, 2, "Delay(ms)"},
        {CaptionWindow::main, "vt1", 2, 3, "在線率"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control + " " + std::to_string(c.language));
        // Column -1 looks up a control's own caption; a number of 0 or more looks up that tree
        // column.
        const CaptionRow* row = findCaptionRow(c.window, c.control, c.column);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(captionFor(*row, c.language), c.expected);
    }
    // Same name, other window: the main window's sLabel3 is not the login's.
    EXPECT_EQ(findCaptionRow(CaptionWindow::main, "sLabel3")->english, "Line:");
    EXPECT_EQ(findCaptionRow(CaptionWindow::login, "sLabel3")->english, "Language:");
    // Controls no language change touches.
    EXPECT_EQ(findCaptionRow(CaptionWindow::main, "rb_pptp"), nullptr);
    // vt1 has rows only per column, so looking it up without a column finds nothing.
    EXPECT_EQ(findCaptionRow(CaptionWindow::main, "vt1"), nullptr);
}

TEST(Captions, TableIsConsistent) {
    const auto login = captionRows(CaptionWindow::login);
    const auto main = captionRows(CaptionWindow::main);
    EXPECT_EQ(login.size(), 12u);
    // The two window lists add up to the whole table, so every row belongs to one of the two
    // windows.
    EXPECT_EQ(login.size() + main.size(), captionRows().size());
    for (const CaptionRow& row : login) EXPECT_EQ(row.window, CaptionWindow::login);
    for (const CaptionRow& row : main) EXPECT_EQ(row.window, CaptionWindow::main);

    std::set<std::tuple<CaptionWindow, std::string_view, int>> seen;
    for (const CaptionRow& row : captionRows()) {
        SCOPED_TRACE(std::string(row.control));
        // The key is window, control and column together, so a name may repeat across windows.
        EXPECT_TRUE(seen.emplace(row.window, row.control, row.column).second) << "duplicate";
        // Only tree-column rows carry a column of 0 or more, and only menu-item rows carry a menu
        // name.
        EXPECT_EQ(row.target == CaptionTarget::treeColumn, row.column >= 0);
        EXPECT_EQ(row.target == CaptionTarget::menuItem, !row.menu.empty());
        EXPECT_FALSE(row.simplified.empty());
        EXPECT_FALSE(row.english.empty());
    }
}

}  // namespace
}  // namespace norvak::settings
