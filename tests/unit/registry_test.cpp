/*
 * Tests the registry port and its two implementations. Text tests check that writeRegFile and
 * parseRegFile produce and accept the registry editor's ".reg" layout, and that parse errors
 * report the line and a reason. A parameterised suite runs the same reads and writes against
 * FileRegistry and MemoryRegistry, reopening the store to check what persists. The remaining tests
 * cover FileRegistry on disk: writes go through a temporary file beside the store, which the
 * before-replace hook can inspect or abort; damaged files are moved aside under numbered
 * ".damaged" names; links are written through; leftover temporary files of dead saves are cleaned
 * up at the next start; and paths come from the environment.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/linux/file_registry.h"
#include "platform/reg_file_format.h"
#include "platform/sim/memory_registry.h"
#include "support/temp_dir.h"

namespace norvak::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;
// Key paths are relative to the root, with backslash separators and no root name.
const std::string kKey = "Software\\norvakredovi";

// Binary mode returns CR, NUL and byte order mark bytes exactly as stored.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Builds the problem FileRegistry is expected to report for a file it moved aside; kind stays at
// its default value, so it must equal the kind the store gives a kept-aside file.
RegistryProblem keptAside(const fs::path& file, const fs::path& aside, int line,
                          const std::string& reason, bool replacedOldest = false) {
    RegistryProblem problem;
    problem.file = file.string();
    problem.aside = aside.string();
    problem.replacedOldest = replacedOldest;
    problem.line = line;
    problem.reason = reason;
    return problem;
}

// Only kind and file are set; aside, line and reason stay default, so the reported problem must
// leave them default too.
RegistryProblem refusal(RegistryProblem::Kind kind, const fs::path& file) {
    RegistryProblem problem;
    problem.kind = kind;
    problem.file = file.string();
    return problem;
}

// ---- The .reg text format ----

TEST(RegFileFormat, WritesTheRegistryEditorLayout) {
    RegDocument document;
    RegKey& key = document.ensureKey("HKEY_CURRENT_USER\\Software\\norvakredovi");
    key.setValue(RegValue::makeText("username", "a\"b\\c"));
    key.setValue(RegValue::makeFlag("aclcheck", 31));
    key.setValue(RegValue::makeText("", "default"));
    key.setValue(RegValue::makeText("note", "a\nb"));
    // A section for the parent key Software appears even though only the child was asked for.
    // Values keep their insertion order, the quote and backslash are escaped, 31 becomes
    // dword:0000001f, and the empty name is written as @. A text containing a newline is written
    // as hex(1): each character as two little-endian bytes, followed by a two-byte terminator.
    EXPECT_EQ(writeRegFile(document),
              "Windows Registry Editor Version 5.00\n\n"
              "[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\norvakredovi]\n"
              "\"username\"=\"a\\\"b\\\\c\"\n"
              "\"aclcheck\"=dword:0000001f\n"
              "@=\"default\"\n"
              "\"note\"=hex(1):61,00,0a,00,62,00,00,00\n\n");
}

TEST(RegFileFormat, ReadsWhatTheRegistryEditorWrites) {
    // CRLF, a byte order mark, comments, a wrapped hex(1) text, hex(4), short dword digits,
    // a duplicate key in other letter case and a value given twice.
    const std::string content =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
        "; exported\r\n"
        "[HKEY_CURRENT_USER\\Software\\Norvak]\r\n"
        "\"multi\"=hex(1):6c,00,69,00,6e,00,65,00,31,00,0d,00,0a,00,6c,00,69,00,6e,00,\\\r\n"
        "  65,00,32,00,00,00\r\n"
        "\"four\"=hex(4):01,02,00,00\r\n"
        "\"short\" = dword:1f\r\n"
        "\r\n"
        "[hkey_current_user\\software\\NORVAK]\r\n"
        "\"MULTI\"=\"replaced\"\r\n"
        "\"\"=\"default\"\r\n";
    // The second section names the same key in other letter case, so it merges into the first.
    const RegParseResult parsed = parseRegFile(content);
    ASSERT_TRUE(parsed.ok()) << parsed.error->describe();
    ASSERT_EQ(parsed.document.keys.size(), 1u);
    const RegKey& key = parsed.document.keys[0];
    // The merged key keeps the spelling of its first section.
    EXPECT_EQ(key.path, "HKEY_CURRENT_USER\\Software\\Norvak");
    ASSERT_EQ(key.values.size(), 4u);
    // MULTI replaces the earlier "multi" in place: the value keeps its first name and position but
    // takes the new string type.
    EXPECT_EQ(key.values[0], RegValue::makeText("multi", "replaced"));
    // hex(4) bytes are read little-endian, so 01,02,00,00 gives 0x201.
    EXPECT_EQ(key.values[1], RegValue::makeFlag("four", 0x201));
    // Spaces around the equals sign and a two-digit dword are accepted.
    EXPECT_EQ(key.values[2], RegValue::makeFlag("short", 0x1f));
    EXPECT_EQ(key.values[3], RegValue::makeText("", "default"));

    // This parses only the first section up to the "four" value, where the wrapped hex(1) value is
    // its last line.
    const RegParseResult wrapped = parseRegFile(content.substr(0, content.find("\"four\"")));
    ASSERT_TRUE(wrapped.ok()) << wrapped.error->describe();
    // The backslash continuation joins the byte list across lines, and the CR LF encoded in the
    // bytes is kept inside the text.
    EXPECT_EQ(wrapped.document.keys[0].values[0].text, "line1\r\nline2");
}

TEST(RegFileFormat, ReadsUtf16FilesWithByteOrderMark) {
    const std::string utf8 =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\r\n"
        "\"area\"=\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"\r\n";
    // The file starts with the little-endian UTF-16 byte order mark, and each character below
    // follows as little-endian code units.
    std::string utf16 = "\xFF\xFE";
    // The text above is ASCII except for one BMP and one astral character.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // An ASCII byte becomes itself plus a zero high byte.
        if (byte < 0x80) {
            utf16 += utf8[i++];
            utf16 += '\0';
        } else if (byte == 0xE4) {
            utf16 += "\x2D\x4E";  // U+4E2D
            i += 3;
        } else {
            utf16 += std::string("\x3D\xD8\x00\xDE", 4);  // U+1F600
            i += 4;
        }
    }
    const RegParseResult parsed = parseRegFile(utf16);
    ASSERT_TRUE(parsed.ok()) << parsed.error->describe();
    // The key path and value name are looked up in other letter case than they were written.
    EXPECT_EQ(readTextValue(parsed.document, "HKEY_LOCAL_MACHINE\\SOFTWARE\\X", "AREA"),
              "\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

TEST(RegFileFormat, TextsSurviveWriteAndParse) {
    RegDocument document;
    // The key name contains ']', so writing must not let it end the section header early.
    RegKey& key = document.ensureKey("HKEY_CURRENT_USER\\Software\\a]b");
    for (const std::string& text :
         {std::string(), std::string("  padded  "), std::string("\"quoted\" \\\\server\\share\\"),
          std::string("tab\there"), std::string("cr\ronly"), std::string("\n"),
          std::string("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 long ") + std::string(200, 'x') +
              "\r\nend",
          std::string("ends with backslash\\")}) {
        // Each value name is "v" plus its index, followed by a quote and a backslash, so the
        // escaping of value names is tested along with the texts.
        key.setValue(RegValue::makeText("v" + std::to_string(key.values.size()) + "\"\\", text));
    }
    key.setValue(RegValue::makeFlag("max", 0xffffffffu));
    const std::string written = writeRegFile(document);
    const RegParseResult parsed = parseRegFile(written);
    ASSERT_TRUE(parsed.ok()) << parsed.error->describe() << "\n" << written;
    // The whole document, with names, types and order, must come back equal.
    EXPECT_EQ(parsed.document, document);
}

struct ParseErrorCase {
    const char* label;
    std::string content;
    int line;
    // Line is the 1-based line the error must name.
    const char* reason;  // part of the reason
};

class RegFileParseErrors : public testing::TestWithParam<ParseErrorCase> {};

TEST_P(RegFileParseErrors, NameTheLineAndTheReason) {
    const RegParseResult parsed = parseRegFile(GetParam().content);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error->line, GetParam().line) << parsed.error->describe();
    EXPECT_NE(parsed.error->reason.find(GetParam().reason), std::string::npos)
        << parsed.error->describe();
    // A failed parse returns no keys at all, not the keys read before the error.
    EXPECT_TRUE(parsed.document.keys.empty());
}

const std::string kHead = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\S]\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RegFileParseErrors,
    testing::Values(
        ParseErrorCase{"NoHeader", "[HKEY_CURRENT_USER\\S]\n", 1, "first line"},
        ParseErrorCase{"OldHeader", "REGEDIT4\n", 1, "first line"},
        ParseErrorCase{"ValueBeforeKey", "Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n", 2,
                       "before any key"},
        ParseErrorCase{"UnknownRoot", "Windows Registry Editor Version 5.00\n[HKEY_X\\S]\n", 2,
                       "unknown root"},
        ParseErrorCase{"EmptyKeyName", kHead + "[HKEY_CURRENT_USER\\\\S]\n", 4, "empty key"},
        ParseErrorCase{"UnclosedKey", kHead + "[HKEY_CURRENT_USER\\T\n", 4, "must end"},
        ParseErrorCase{"KeyRemoval", kHead + "[-HKEY_CURRENT_USER\\T]\n", 4, "removing a key"},
        ParseErrorCase{"UnknownEscape", kHead + "\"a\"=\"C:\\temp\"\n", 4, "unknown escape"},
        ParseErrorCase{"Unterminated", kHead + "\"a\"=\"text\n", 4, "closing quote"},
        ParseErrorCase{"NoEquals", kHead + "\"a\" \"text\"\n", 4, "'=' expected"},
        ParseErrorCase{"TrailingText", kHead + "\"a\"=\"x\" y\n", 4, "after the value"},
        ParseErrorCase{"LongDword", kHead + "\"a\"=dword:123456789\n", 4, "1 to 8"},
        ParseErrorCase{"BadDword", kHead + "\"a\"=dword:12g4\n", 4, "1 to 8"},
        ParseErrorCase{"Binary", kHead + "\"a\"=hex:01,02\n", 4, "unsupported value type"},
        ParseErrorCase{"OddUtf16", kHead + "\"a\"=hex(1):41\n", 4, "even number"},
        ParseErrorCase{"LoneSurrogate", kHead + "\"a\"=hex(1):00,d8,00,00\n", 4, "UTF-16"},
        ParseErrorCase{"BadByte", kHead + "\"a\"=hex(1):4,00\n", 4, "byte list"},
        ParseErrorCase{"ContinuesPastEnd", kHead + "\"a\"=hex(1):41,00,\\", 4, "past the end"},
        ParseErrorCase{"ValueRemoval", kHead + "\"a\"=-\n", 4, "removing a value"},
        ParseErrorCase{"Garbage", kHead + "a=b\n", 4, "neither"},
        ParseErrorCase{"ControlInName", kHead + std::string("\"a\0b\"=\"x\"\n", 10), 4,
                       "control character"},
        ParseErrorCase{"NotUtf8", kHead + "\n\"a\"=\"\xC3\x28\"\n", 5, "UTF-8"},
        ParseErrorCase{"Utf16OddLength", std::string("\xFF\xFEW\0i\0\n\0x", 9), 2, "odd number"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegFileFormat, BlankContentIsAnEmptyDocument) {
    // Empty text, whitespace-only lines and a lone header line all parse as a document with no
    // keys.
    for (const char* content : {"", "\n\r\n  \n", "Windows Registry Editor Version 5.00\n"}) {
        const RegParseResult parsed = parseRegFile(content);
        EXPECT_TRUE(parsed.ok()) << content;
        EXPECT_TRUE(parsed.document.keys.empty()) << content;
    }
}

// ---- Both implementations of the port ----

struct Implementation {
    const char* name;
    // Gives a registry over the directory; called again, a registry over the same store
    // (for the file store: a fresh instance that reads the files again).
    std::function<std::shared_ptr<Registry>(const TempDir&, std::shared_ptr<Registry> previous)>
        open;
};

// The file store builds a new FileRegistry over the same two files each time and ignores previous.
// The memory store hands back previous, so reopening it checks only that the same object still
// holds the data.
const Implementation kImplementations[] = {
    {"File",
     [](const TempDir& dir, std::shared_ptr<Registry>) -> std::shared_ptr<Registry> {
         return std::make_shared<FileRegistry>(dir.file("user.reg"), dir.file("machine.reg"));
     }},
    {"Memory",
     [](const TempDir&, std::shared_ptr<Registry> previous) -> std::shared_ptr<Registry> {
         return previous ? previous : std::make_shared<MemoryRegistry>();
     }},
};

class RegistryPort : public testing::TestWithParam<Implementation> {
  protected:
    Registry& registry() { return *registry_; }
    Registry& reopen() {
        // Replacing registry_ drops the earlier instance, so registry() after reopen() refers to
        // the reloaded store.
        registry_ = GetParam().open(dir_, registry_);
        return *registry_;
    }

    TempDir dir_;
    // dir_ is declared before registry_, so the folder exists by the time this initializer calls
    // open.
    std::shared_ptr<Registry> registry_ = GetParam().open(dir_, nullptr);
};

// Each table entry sets exactly one of text and flag, which decides how it is written and read
// back.
struct StoredValue {
    RegistryRoot root;
    std::string key;
    std::string name;
    std::optional<std::string> text;
    std::optional<std::uint32_t> flag;
};

TEST_P(RegistryPort, ValuesOfBothTypesSurviveAReload) {
    // The table covers an empty text, the default (empty) value name, a key two levels below an
    // unwritten one, the largest 32-bit flag, the machine root, and an empty key path that writes
    // at the root itself.
    const std::vector<StoredValue> values = {
        {kUser, kKey, "username", "user_01", {}},
        {kUser, kKey, "password", "p\"a\\ss \xE5\xAF\x86\xE7\xA0\x81", {}},
        {kUser, kKey, "note", "line one\r\nline two\n\ttab", {}},
        {kUser, kKey, "acltime", "", {}},
        {kUser, kKey, "", "the default value", {}},
        {kUser, kKey, "aclcheck", {}, 1u},
        {kUser, kKey, "saveautodial", {}, 0u},
        {kUser, kKey + "\\deeper\\still", "big", {}, 0xffffffffu},
        {kMachine, "SOFTWARE\\norvakredovi", "AREACombobox2", "-1", {}},
        {kMachine, "", "at the root", {}, 7u},
    };
    for (const StoredValue& v : values) {
        if (v.text) registry().writeText(v.root, v.key, v.name, *v.text);
        if (v.flag) registry().writeFlag(v.root, v.key, v.name, *v.flag);
    }
    Registry& reloaded = reopen();
    for (const StoredValue& v : values) {
        SCOPED_TRACE(v.name);
        EXPECT_TRUE(reloaded.valueExists(v.root, v.key, v.name));
        if (v.text) {
            EXPECT_EQ(reloaded.readText(v.root, v.key, v.name), v.text);
        } else {
            EXPECT_EQ(reloaded.readFlag(v.root, v.key, v.name), v.flag);
        }
    }
    // The intermediate key exists after the reload although only the key below it was written.
    EXPECT_TRUE(reloaded.openKey(kUser, kKey + "\\deeper", false));  // made as a parent
}

TEST_P(RegistryPort, ReadOfTheOtherTypeThrows) {
    registry().writeText(kUser, kKey, "savelang", "1");
    registry().writeFlag(kUser, kKey, "savepassword", 1);
    // A value of the other type is not read as absent: the read throws.
    EXPECT_THROW(registry().readFlag(kUser, kKey, "savelang"), RegistryError);
    EXPECT_THROW(registry().readText(kUser, kKey, "savepassword"), RegistryError);

    // A write replaces the type as well.
    registry().writeFlag(kUser, kKey, "savelang", 0);
    EXPECT_EQ(reopen().readFlag(kUser, kKey, "savelang"), 0u);
    // This reads from the reloaded instance, where the text value is gone.
    EXPECT_THROW(registry().readText(kUser, kKey, "savelang"), RegistryError);
}

TEST_P(RegistryPort, MissingKeysAndValuesReadAsAbsent) {
    // With create false, a missing key gives false and creates nothing.
    EXPECT_FALSE(registry().openKey(kUser, kKey, false));
    EXPECT_EQ(registry().readText(kUser, kKey, "username"), std::nullopt);
    EXPECT_EQ(registry().readFlag(kUser, kKey, "aclcheck"), std::nullopt);
    EXPECT_FALSE(registry().deleteValue(kUser, kKey, "username"));

    // A leading backslash is accepted, and create true makes the key and its parent Software.
    EXPECT_TRUE(registry().openKey(kUser, "\\" + kKey, true));
    Registry& reloaded = reopen();
    EXPECT_TRUE(reloaded.openKey(kUser, kKey, false));
    EXPECT_TRUE(reloaded.openKey(kUser, "Software", false));
    EXPECT_FALSE(reloaded.openKey(kMachine, kKey, false));  // roots are apart
    EXPECT_FALSE(reloaded.valueExists(kUser, kKey, "username"));
    // Creating a key does not create a default value for it.
    EXPECT_EQ(reloaded.readText(kUser, kKey, ""), std::nullopt);  // no default value yet

    reloaded.writeText(kUser, kKey, "username", "x");
    EXPECT_TRUE(reloaded.deleteValue(kUser, kKey, "username"));
    EXPECT_EQ(reopen().readText(kUser, kKey, "username"), std::nullopt);
}

TEST_P(RegistryPort, KeyPathsAndValueNamesIgnoreLetterCase) {
    registry().writeText(kUser, "Software\\NorvakRedovi", "UserName", "first");
    // The spellings vary in case and add a leading or trailing backslash; all must name the same
    // key.
    for (const std::string path :
         {"software\\norvakredovi", "\\SOFTWARE\\NORVAKREDOVI", "Software\\NorvakRedovi\\"}) {
        EXPECT_EQ(registry().readText(kUser, path, "username"), "first") << path;
    }
    // Writing with other letter case replaces the value rather than adding a second one.
    registry().writeText(kUser, "SOFTWARE\\norvakredovi", "USERNAME", "second");
    EXPECT_EQ(reopen().readText(kUser, "Software\\NorvakRedovi", "UserName"), "second");
    // Case folding does not cross roots: the machine root has no such value.
    EXPECT_FALSE(registry().valueExists(kMachine, "Software\\NorvakRedovi", "UserName"));
}

TEST_P(RegistryPort, RefusesWhatCannotBeStored) {
    // A path with an empty component such as "Software\\\\x" is refused: openKey returns false and
    // a write throws.
    EXPECT_FALSE(registry().openKey(kUser, "Software\\\\x", true));
    EXPECT_THROW(registry().writeText(kUser, "Software\\\\x", "a", "b"), RegistryError);
    // The text contains a NUL, the next one is not valid UTF-8, and the last value name contains a
    // line break; each is refused with RegistryError.
    EXPECT_THROW(registry().writeText(kUser, kKey, "a", std::string("nul\0inside", 10)),
                 RegistryError);
    EXPECT_THROW(registry().writeText(kUser, kKey, "a", "\xC3\x28"), RegistryError);
    EXPECT_THROW(registry().writeFlag(kUser, kKey, "line\nbreak", 1), RegistryError);
    // None of the refused writes left a value behind after the reload.
    EXPECT_FALSE(reopen().valueExists(kUser, kKey, "a"));
}

INSTANTIATE_TEST_SUITE_P(Implementations, RegistryPort, testing::ValuesIn(kImplementations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryRegistry, RefusedWritesThrowAndKeepTheOldValue) {
    MemoryRegistry registry;
    registry.writeText(kMachine, kKey, "IPCombobox2", "3");
    // Refusal is set per root: writes and deletes throw, while openKey with create returns false.
    registry.setRefuseWrites(kMachine, true);
    EXPECT_THROW(registry.writeText(kMachine, kKey, "IPCombobox2", "4"), RegistryError);
    EXPECT_THROW(registry.deleteValue(kMachine, kKey, "IPCombobox2"), RegistryError);
    EXPECT_FALSE(registry.openKey(kMachine, "SOFTWARE\\other", true));
    EXPECT_EQ(registry.readText(kMachine, kKey, "IPCombobox2"), "3");
    registry.writeText(kUser, kKey, "IPCombobox2", "5");  // the other root still writes
}

// ---- The file store ----

class FileRegistryTest : public testing::Test {
  protected:
    // The user file sits two folders deep in folders that do not exist yet, so the first write
    // must create them.
    fs::path userFile() const { return dir_.file("config/norvak/user.reg"); }
    fs::path machineFile() const { return dir_.file("machine.reg"); }
    std::unique_ptr<FileRegistry> open() const {
        return std::make_unique<FileRegistry>(userFile(), machineFile());
    }
    // Sorted, so the comparison with an expected vector does not depend on directory order.
    std::vector<fs::path> filesIn(const fs::path& dir) const {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
};

TEST_F(FileRegistryTest, WritesAReadableRegFileAndNothingElse) {
    auto registry = open();
    EXPECT_FALSE(fs::exists(userFile()));  // nothing happens before the first change
    registry->writeText(kUser, kKey, "acltime", "180");
    registry->writeFlag(kUser, kKey, "aclcheck", 1);
    const std::string content = readFile(userFile());
    EXPECT_TRUE(content.starts_with("Windows Registry Editor Version 5.00\n\n"));
    EXPECT_NE(content.find("[HKEY_CURRENT_USER\\Software\\norvakredovi]\n\"acltime\"=\"180\"\n"
                           "\"aclcheck\"=dword:00000001\n"),
              std::string::npos);
    // Only the store file is in its folder: no temporary or backup file is left after the writes.
    EXPECT_EQ(filesIn(userFile().parent_path()), std::vector<fs::path>{userFile()});
    // The permission bits are exactly owner read and write.
    EXPECT_EQ(fs::status(userFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The machine root was never written, so its file is not created.
    EXPECT_FALSE(fs::exists(machineFile()));
    EXPECT_TRUE(registry->problems().empty());
}

TEST_F(FileRegistryTest, SeesChangesMadeByAnotherInstance) {
    auto first = open();
    auto second = open();
    first->writeText(kUser, kKey, "username", "one");
    // The second instance, made before the write, sees the value the first one wrote.
    EXPECT_EQ(second->readText(kUser, kKey, "username"), "one");
    second->writeText(kUser, kKey, "password", "two");
    // The first instance's write keeps the value the second one added in between, so a save starts
    // from the file's current content rather than from the first instance's older view.
    first->writeText(kUser, kKey, "savelang", "1");  // must not drop the other's value
    EXPECT_EQ(open()->readText(kUser, kKey, "password"), "two");
}

TEST_F(FileRegistryTest, WriteInterruptedBeforeRenameLeavesTheOldFile) {
    auto registry = open();
    registry->writeText(kUser, kKey, "username", "old");
    const std::string before = readFile(userFile());

    fs::path temporary;
    // The hook gets the temporary file after its content is written but before it replaces the
    // store; returning false aborts the save.
    registry->setBeforeReplaceHook([&](const fs::path& file) {
        temporary = file;
        EXPECT_NE(readFile(file).find("\"username\"=\"new\""), std::string::npos);
        return false;
    });
    EXPECT_THROW(registry->writeText(kUser, kKey, "username", "new"), RegistryError);
    // The temporary file is made in the store's own folder.
    EXPECT_EQ(temporary.parent_path(), userFile().parent_path());
    EXPECT_EQ(readFile(userFile()), before);
    EXPECT_EQ(registry->readText(kUser, kKey, "username"), "old");
    EXPECT_EQ(open()->readText(kUser, kKey, "username"), "old");
    // The aborted save leaves the old file, the old value in this instance and in a fresh one, and
    // no temporary file.
    EXPECT_EQ(filesIn(userFile().parent_path()), std::vector<fs::path>{userFile()});
}

TEST_F(FileRegistryTest, RefusedWriteThrowsAndChangesNothing) {
    // A regular file at the folder's path makes creating the folder, and so any user write, fail.
    writeFile(dir_.file("config"), "a file where the directory should be");
    auto registry = open();
    EXPECT_THROW(registry->writeFlag(kUser, kKey, "aclcheck", 1), RegistryError);
    // The failed write did not leave the key behind either.
    EXPECT_FALSE(registry->openKey(kUser, kKey, true));
    EXPECT_EQ(registry->readFlag(kUser, kKey, "aclcheck"), std::nullopt);
    EXPECT_EQ(readFile(dir_.file("config")), "a file where the directory should be");
    registry->writeFlag(kMachine, kKey, "aclcheck", 1);  // the other root is fine
}

TEST_F(FileRegistryTest, UnreadableFileIsNeitherReadNorReplaced) {
    // A directory at the machine file's path cannot be opened as a file.
    fs::create_directories(machineFile());  // cannot be read as a file, even by root
    auto registry = open();
    EXPECT_EQ(registry->readText(kMachine, kKey, "AREACombobox2"), std::nullopt);
    // The store reads that root as empty but will not replace the directory.
    EXPECT_THROW(registry->writeText(kMachine, kKey, "AREACombobox2", "1"), RegistryError);
    EXPECT_TRUE(fs::is_directory(machineFile()));
    // Reported once, not at every access.
    EXPECT_EQ(registry->problems(), std::vector<RegistryProblem>{
                                        refusal(RegistryProblem::Kind::Unreadable, machineFile())});
}

struct DamagedCase {
    const char* label;
    std::string content;
    int line;  // where the report says the file went wrong
    const char* reason;
};

class FileRegistryDamaged : public FileRegistryTest,
                            public testing::WithParamInterface<DamagedCase> {};

TEST_P(FileRegistryDamaged, FileIsKeptAsideReportedAndTheStoreStartsEmpty) {
    fs::create_directories(userFile().parent_path());
    writeFile(userFile(), GetParam().content);
    // The plain ".damaged" name is already taken, so the new copy must go to ".damaged.1".
    writeFile(userFile().string() + ".damaged", "an earlier damaged file");

    auto registry = open();
    EXPECT_EQ(registry->readText(kUser, kKey, "username"), std::nullopt);
    const fs::path aside = userFile().string() + ".damaged.1";
    EXPECT_EQ(registry->problems(), std::vector<RegistryProblem>{keptAside(
                                        userFile(), aside, GetParam().line, GetParam().reason)});
    EXPECT_EQ(readFile(aside), GetParam().content);
    // The earlier copy is untouched.
    EXPECT_EQ(readFile(userFile().string() + ".damaged"), "an earlier damaged file");

    // The store starts empty and saves normally, and the one report of the damaged file is not
    // repeated.
    registry->writeText(kUser, kKey, "username", "fresh");
    EXPECT_EQ(open()->readText(kUser, kKey, "username"), "fresh");
    EXPECT_EQ(registry->problems().size(), 1u);
}

// The reason must match in full, and the line is where parsing stopped.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileRegistryDamaged,
    testing::Values(DamagedCase{"Truncated", "Windows Registry Edi", 1,
                                "the first line is not \""
                                "Windows Registry Editor Version 5.00\""},
                    DamagedCase{
                        "BrokenValue",
                        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n"
                        "\"username\"=\"unterminated\n",
                        4, "missing closing quote"},
                    DamagedCase{"BinaryJunk", std::string("\0\x01\xFF\xFE", 4) + "junk", 1,
                                "the text is not valid UTF-8"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- What the store file shares its folder with: links, aside copies, temporary files ----

std::vector<fs::path> temporaryFilesBeside(const fs::path& file) {
    std::vector<fs::path> found;
    const std::string prefix = file.filename().string() + ".tmp-";
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

struct LinkCase {
    const char* label;
    // Links made in order: (link, where it points) relative to the test folder; the first
    // one is the store file.
    std::vector<std::pair<std::string, std::string>> links;
    // The file the content lives in, relative to the test folder.
    const char* target;  // the file the content lives in, relative to the test folder
    // When false, the last link points nowhere and the first save must create the target.
    bool targetExists;
};

class FileRegistryLinks : public FileRegistryTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(FileRegistryLinks, AreWrittenThroughAndStayLinks) {
    fs::create_directories(userFile().parent_path());
    fs::create_directories(dir_.file("dotfiles"));
    const fs::path target = dir_.file(GetParam().target);
    // The target gets a value through a FileRegistry opened directly on it, before any link
    // exists.
    if (GetParam().targetExists) {
        auto seed = std::make_unique<FileRegistry>(target, machineFile());
        seed->writeText(kUser, kKey, "acltime", "240");
    }
    for (const auto& [link, pointsTo] : GetParam().links) {
        // A leading "/" means a path below the test folder, made absolute; any other text is
        // stored as is, so it is resolved from the link's own folder. For example,
        // "../../dotfiles/norvak.reg" goes from config/norvak up to the test folder.
        const bool absolute = pointsTo.starts_with("/");
        fs::create_symlink(absolute ? dir_.file(pointsTo.substr(1)) : fs::path(pointsTo),
                           dir_.file(link));
    }

    auto registry = open();
    EXPECT_EQ(registry->readText(kUser, kKey, "acltime"),
              GetParam().targetExists ? std::optional<std::string>("240") : std::nullopt);
    registry->writeText(kUser, kKey, "username", "through");

    // One copy: the link is still a link, and the file it leads to has every value.
    EXPECT_TRUE(fs::is_symlink(userFile()));
    // Only the link is in its folder: the save did not replace it with a plain file.
    EXPECT_EQ(filesIn(userFile().parent_path()), std::vector<fs::path>{userFile()});
    EXPECT_NE(readFile(target).find("\"username\"=\"through\""), std::string::npos);
    auto fresh = std::make_unique<FileRegistry>(target, machineFile());
    EXPECT_EQ(fresh->readText(kUser, kKey, "username"), "through");
    // No temporary file is left beside the target either.
    EXPECT_TRUE(temporaryFilesBeside(target).empty());
    EXPECT_TRUE(registry->problems().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileRegistryLinks,
    testing::Values(LinkCase{"Absolute",
                             {{"config/norvak/user.reg", "/dotfiles/norvak.reg"}},
                             "dotfiles/norvak.reg",
                             true},
                    LinkCase{"Relative",
                             {{"config/norvak/user.reg", "../../dotfiles/norvak.reg"}},
                             "dotfiles/norvak.reg",
                             true},
                    LinkCase{"Chain",
                             {{"config/norvak/user.reg", "/dotfiles/current.reg"},
                              {"dotfiles/current.reg", "norvak.reg"}},
                             "dotfiles/norvak.reg",
                             true},
                    LinkCase{"Dangling",
                             {{"config/norvak/user.reg", "/dotfiles/new.reg"}},
                             "dotfiles/new.reg",
                             false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileRegistryTest, DamagedFileBehindALinkIsKeptAsideWhereItLives) {
    fs::create_directories(userFile().parent_path());
    fs::create_directories(dir_.file("dotfiles"));
    const fs::path target = dir_.file("dotfiles/norvak.reg");
    writeFile(target, "not a registry file");
    fs::create_symlink(target, userFile());

    auto registry = open();
    EXPECT_EQ(registry->readText(kUser, kKey, "username"), std::nullopt);
    ASSERT_EQ(registry->problems().size(), 1u);
    // The damaged file is moved aside in the target's folder, under the plain ".damaged" name
    // since that name is free there.
    EXPECT_EQ(registry->problems()[0].aside, target.string() + ".damaged");
    EXPECT_EQ(readFile(target.string() + ".damaged"), "not a registry file");
    registry->writeText(kUser, kKey, "username", "fresh");
    // After the next save, the store path is still a link.
    EXPECT_TRUE(fs::is_symlink(userFile()));
    EXPECT_EQ(open()->readText(kUser, kKey, "username"), "fresh");
}

TEST_F(FileRegistryTest, WithEveryAsideNameTakenTheOldestCopyGivesWay) {
    fs::create_directories(userFile().parent_path());
    // Number 0 is the plain ".damaged" name; number n adds ".n".
    auto asideName = [&](int n) {
        return fs::path(userFile().string() + ".damaged" + (n == 0 ? "" : "." + std::to_string(n)));
    };
    const auto now = fs::file_time_type::clock::now();
    // All 1000 aside names are taken, with times one hour ago plus n seconds, so number 0 is
    // oldest until the next line changes that.
    for (int n = 0; n < 1000; ++n) {
        writeFile(asideName(n), "copy " + std::to_string(n));
        fs::last_write_time(asideName(n), now - std::chrono::hours(1) + std::chrono::seconds(n));
    }
    // Copy 500 is moved back to two hours ago, which makes it the oldest.
    fs::last_write_time(asideName(500), now - std::chrono::hours(2));
    writeFile(userFile(), "damaged again");

    auto registry = open();
    EXPECT_EQ(registry->readText(kUser, kKey, "username"), std::nullopt);
    EXPECT_EQ(registry->problems(),
              std::vector<RegistryProblem>{keptAside(
                  userFile(), asideName(500), 1,
                  "the first line is not \"Windows Registry Editor Version 5.00\"", true)});
    EXPECT_EQ(readFile(asideName(500)), "damaged again");
    // The copies around it and at both ends are left as they were.
    for (int n : {0, 499, 501, 999}) EXPECT_EQ(readFile(asideName(n)), "copy " + std::to_string(n));
    registry->writeText(kUser, kKey, "username", "fresh");
    EXPECT_EQ(open()->readText(kUser, kKey, "username"), "fresh");
}

TEST_F(FileRegistryTest, TemporaryFilesOfAKilledSaveAreRemovedAtTheNextStart) {
    auto registry = open();
    registry->writeText(kUser, kKey, "username", "old");
    // The save runs in a child process so it can be killed mid-save without ending the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In the child, the hook kills the process after the temporary file is written and before it
    // replaces the store.
    if (child == 0) {
        // Killed between writing the new content and putting it in place.
        registry->setBeforeReplaceHook([](const fs::path&) {
            ::kill(::getpid(), SIGKILL);
            return false;
        });
        try {
            registry->writeText(kUser, kKey, "username", "new");
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by SIGKILL shows the hook was reached, so the temporary file was left behind.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::vector<fs::path> left = temporaryFilesBeside(userFile());
    ASSERT_EQ(left.size(), 1u);

    // Beside it, what is not a dead save's temporary file of ours.
    const fs::path dir = userFile().parent_path();
    // A temporary file that is held with an exclusive flock counts as a save still running.
    const fs::path running = userFile().string() + ".tmp-Run123";  // a save still writing
    writeFile(running, "half");
    const int runningFd = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(runningFd, LOCK_EX), 0);
    writeFile(dir_.file("precious"), "not ours");
    // A link with the temporary prefix points to a file outside the store.
    const fs::path link = userFile().string() + ".tmp-Link12";
    fs::create_symlink(dir_.file("precious"), link);
    // This file has the temporary prefix but belongs to another program.
    const fs::path otherName = userFile().string() + ".tmp-notours";
    writeFile(otherName, "another program's");

    // Opening a fresh store and reading from it is enough to clean up: the dead save's file is
    // gone, while the locked file, the link with its target, and the other program's file all
    // remain.
    EXPECT_EQ(open()->readText(kUser, kKey, "username"), "old");
    EXPECT_FALSE(fs::exists(left[0]));
    EXPECT_EQ(readFile(running), "half");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(dir_.file("precious")), "not ours");
    EXPECT_EQ(readFile(otherName), "another program's");
    ::close(runningFd);
}

TEST_F(FileRegistryTest, AStartDuringASaveLeavesTheSaveAlone) {
    auto registry = open();
    registry->writeText(kUser, kKey, "username", "old");
    // While the save waits in the hook, a second start opens the store; returning true lets the
    // save finish.
    registry->setBeforeReplaceHook([&](const fs::path& temporary) {
        // The other start still reads the old value and does not remove the running save's
        // temporary file.
        EXPECT_EQ(open()->readText(kUser, kKey, "username"), "old");  // another start
        EXPECT_TRUE(fs::exists(temporary));
        return true;
    });
    registry->writeText(kUser, kKey, "username", "new");
    EXPECT_EQ(open()->readText(kUser, kKey, "username"), "new");
    // After the save completes, no temporary file is left.
    EXPECT_TRUE(temporaryFilesBeside(userFile()).empty());
}

// Files of another user in the store's folder: only root can make them.
TEST_F(FileRegistryTest, FilesOfAnotherUserAreNeitherFollowedNorRemoved) {
    // Changing a file's owner needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    constexpr uid_t kNobody = 65534;
    fs::create_directories(userFile().parent_path());
    auto seed = std::make_unique<FileRegistry>(dir_.file("theirs.reg"), machineFile());
    seed->writeText(kUser, kKey, "username", "theirs");
    const std::string theirs = readFile(dir_.file("theirs.reg"));
    // The store path becomes a link to a file holding another user's value, and lchown gives the
    // link itself to kNobody.
    fs::create_symlink(dir_.file("theirs.reg"), userFile());
    ASSERT_EQ(::lchown(userFile().c_str(), kNobody, kNobody), 0);
    const fs::path foreignTemporary = userFile().string() + ".tmp-Nob0dy";
    // A temporary-named file owned by kNobody sits beside the store.
    writeFile(foreignTemporary, "theirs");
    ASSERT_EQ(::chown(foreignTemporary.c_str(), kNobody, kNobody), 0);

    auto registry = open();
    // The foreign link is not followed: reading gives nothing, writing throws, and a ForeignLink
    // problem is recorded for the store path.
    EXPECT_EQ(registry->readText(kUser, kKey, "username"), std::nullopt);
    EXPECT_THROW(registry->writeText(kUser, kKey, "username", "mine"), RegistryError);
    EXPECT_EQ(registry->problems(), std::vector<RegistryProblem>{
                                        refusal(RegistryProblem::Kind::ForeignLink, userFile())});
    EXPECT_TRUE(fs::is_symlink(userFile()));
    // The linked file keeps its content.
    EXPECT_EQ(readFile(dir_.file("theirs.reg")), theirs);

    // With the link gone, the next store saves normally, and the other user's temporary file is
    // still not removed.
    fs::remove(userFile());
    auto next = open();
    next->writeText(kUser, kKey, "username", "mine");
    EXPECT_EQ(readFile(foreignTemporary), "theirs");
}

struct EnvironmentCase {
    const char* label;
    // A nullptr value means the variable stays unset.
    std::vector<std::pair<const char*, const char*>> variables;  // nullptr: unset
    const char* user;
    const char* machine;
};

class FileRegistryPaths : public testing::TestWithParam<EnvironmentCase> {
  protected:
    static constexpr const char* kNames[] = {"NORVAK_REGISTRY_USER", "NORVAK_REGISTRY_MACHINE",
                                             "XDG_CONFIG_HOME", "HOME"};
    // All four variables are saved and then unset, so only each case's own settings reach
    // pathsFromEnvironment.
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = getenv(name);
            // The value is copied into a string, because later setenv and unsetenv calls may
            // invalidate the pointer getenv returned.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    // Restores each variable to its saved value, or unsets it if it was unset before.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_P(FileRegistryPaths, FollowTheEnvironment) {
    for (const auto& [name, value] : GetParam().variables) setenv(name, value, 1);
    const FileRegistry::Paths paths = FileRegistry::pathsFromEnvironment();
    EXPECT_EQ(paths.user, GetParam().user);
    EXPECT_EQ(paths.machine, GetParam().machine);
}

// A user file under HOME/.config is the default, an absolute XDG_CONFIG_HOME replaces that base
// while a relative one is ignored, and the two NORVAK_REGISTRY variables override both paths even
// when HOME is unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileRegistryPaths,
    testing::Values(EnvironmentCase{"Defaults",
                                    {{"HOME", "/home/u"}},
                                    "/home/u/.config/norvak/user.reg",
                                    "/var/lib/norvak/machine.reg"},
                    EnvironmentCase{"Xdg",
                                    {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}},
                                    "/cfg/norvak/user.reg",
                                    "/var/lib/norvak/machine.reg"},
                    EnvironmentCase{"RelativeXdgIsIgnored",
                                    {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}},
                                    "/home/u/.config/norvak/user.reg",
                                    "/var/lib/norvak/machine.reg"},
                    EnvironmentCase{"Overrides",
                                    {{"XDG_CONFIG_HOME", "/cfg"},
                                     {"NORVAK_REGISTRY_USER", "/t/u.reg"},
                                     {"NORVAK_REGISTRY_MACHINE", "/t/m.reg"}},
                                    "/t/u.reg",
                                    "/t/m.reg"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace norvak::platform
