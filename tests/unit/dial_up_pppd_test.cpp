// The pppd stack's pure parts: the options encoder (read back by a reader written from
// pppd's option-file rules), the table from pppd's log lines and exit codes to dial error
// codes, the phonebook store's files, and the services check of the dial stack.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/dial_up.h"
#include "platform/linux/dial_phonebook.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/ppp_options.h"
#include "platform/linux/pppd_outcome.h"
#include "support/ppp_option_reader.h"
#include "support/temp_dir.h"

using namespace norvak;
using namespace norvak::platform;

namespace {

// Each value is written between a plain flag and a second option. A quoting mistake that swallowed
// or split a word therefore shows up as a wrong word list, not only as a wrong value. The list
// runs from the empty value up to the 255-byte value.
TEST(PppOptions, EveryValueReadsBackAsWritten) {
    // 255 bytes is the longest value accepted; the refusal test below shows 256 is refused.
    const std::string longest(255, 'x');
    const std::vector<std::string> values = {"",
                                             "demo",
                                             "two words",
                                             "quote\"inside",
                                             "back\\slash",
                                             "#notcomment",
                                             "'single'",
                                             "tab\there",
                                             "bell\a7digit",
                                             "\x7f"
                                             "del",
                                             "corvenlex03\\demo",
                                             "中文密码",
                                             "trailing\\",
                                             longest};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        PppOptionsFile file;
        file.option("user", value);
        file.flag("noauth");
        file.option("password", value);
        ASSERT_TRUE(file.ok());
        // The reader follows pppd's option-file rules on its own, so a round trip checks the
        // encoder against those rules and not against itself.
        const std::vector<std::string> words = test::readPppOptionWords(file.text());
        EXPECT_EQ(words, (std::vector<std::string>{"user", value, "noauth", "password", value}));
    }
}

TEST(PppOptions, QuotesEveryValueAndEscapesWhatTheParserWouldRead) {
    EXPECT_EQ(quotePppOptionValue("a b"), "\"a b\"");
    // a"b\c becomes "a\"b\\c": a backslash is put before each quote and each backslash, and the
    // whole value is wrapped in double quotes.
    EXPECT_EQ(quotePppOptionValue("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // A control byte becomes three octal digits, so a digit after it stays a digit.
    EXPECT_EQ(quotePppOptionValue("\t1"), "\"\\0111\"");
    // A newline takes the same three-digit octal form as the tab above, 012.
    EXPECT_EQ(quotePppOptionValue("\n"), "\"\\012\"");
}

// A valid flag and option come before the bad one, yet the whole file reports not ok, and
// refused() names the option that failed.
TEST(PppOptions, RefusesNulAndOverlongValuesForTheWholeFile) {
    // The length constructor keeps the embedded NUL; built from a C string literal, the value
    // would end at it.
    for (const std::string& value : {std::string("a\0b", 3), std::string(256, 'x')}) {
        PppOptionsFile file;
        file.flag("noauth");
        file.option("user", "demo");
        file.option("password", value);
        EXPECT_FALSE(file.ok());
        EXPECT_EQ(file.refused(), "password");
        // The refused value must not appear anywhere in the text, not even in part.
        EXPECT_EQ(file.text().find(value), std::string::npos);
    }
}

TEST(PppdOutcome, LogLinesAndExitStatusGiveTheDialError) {
    struct Case {
        std::vector<std::string> log;
        int exit;
        std::uint32_t code;
    };
    const std::vector<Case> cases = {
        {{"MS-CHAP authentication failed: E=691 Authentication failure"}, 19, 691},
        {{}, 19, 691},
        {{"anon warn[open_inetsock:pptp_callmgr.c:329]: connect: Connection refused",
          "Modem hangup"},
         16,
         800},
        {{"connect: Connection timed out"}, 16, 800},
        {{"connect: No route to host"}, 16, 769},
        {{"connect: Network is unreachable"}, 9, 769},
        {{"LCP: timeout sending Config-Requests"}, 10, 619},  // data never passed
        {{"MPPE required but peer negotiation failed"}, 10, 742},
        {{"MPPE required, but kernel has no support."}, 10, 741},
        {{"IPCP: timeout sending Config-Requests"}, 10, 720},
        {{"This system lacks kernel support for PPP."}, 4, 633},
        {{"Couldn't open the /dev/ppp device: No such file or directory"}, 4, 633},
        {{}, 4, 633},
        {{}, 2, 633},
        {{}, -1, 633},
        {{"Maximum retries exceeded for tunnel 1234.  Closing."}, 0, 800},
        {{"Connection terminated."}, 0, 619},
        {{}, 15, 718},
        {{}, 11, 930},
        {{"Using interface nvk1", "Connect: nvk1 <--> /dev/pts/3"}, 16, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.empty() ? "exit " + std::to_string(c.exit) : c.log.front());
        // Only the first line that names a failure is kept. Once one has, later lines are not
        // read, so the first cause in the log wins.
        std::optional<std::uint32_t> logged;
        for (const std::string& line : c.log)
            if (!logged) logged = readPppdLogLine(line).failure;
        // With no logged failure, the exit status alone decides: {} with exit 19 gives 691, the
        // same as the logged MS-CHAP line. A logged cause overrides the exit status: exit 16 gives
        // 769 after "No route to host" but 800 after "Connection timed out".
        const std::uint32_t code = dialErrorForPppdExit(c.exit, logged);
        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(isDialError(code));
        // Every result must have a text containing at least one character other than a space.
        EXPECT_NE(pppdErrorText(code).find_first_not_of(' '), std::string::npos);
    }
}

// Address lines fill the address fields. A success line gives progress and no failure, and an
// unrelated plugin line gives neither.
TEST(PppdOutcome, ProgressAndAddressesFromTheLog) {
    EXPECT_EQ(readPppdLogLine("local  IP address 10.0.0.2").localAddress, "10.0.0.2");
    EXPECT_EQ(readPppdLogLine("remote IP address 10.0.0.1").remoteAddress, "10.0.0.1");
    EXPECT_EQ(readPppdLogLine("MS-CHAP authentication succeeded").progress, 14u);
    EXPECT_FALSE(readPppdLogLine("MS-CHAP authentication succeeded").failure);
    EXPECT_FALSE(readPppdLogLine("Plugin passwordfd.so loaded.").failure);
    EXPECT_FALSE(readPppdLogLine("Plugin passwordfd.so loaded.").progress);
}

// The mask keeps the permission bits and drops the file-type bits, so a directory compares cleanly
// against 0700. If stat fails, the zero-initialised struct yields 0, which matches no expected
// mode.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat facts {};
    EXPECT_EQ(::stat(path.c_str(), &facts), 0) << path;
    return facts.st_mode & 07777;
}

TEST(DialPhonebook, KeepsEntriesAndCredentialsPrivateAndChecksNames) {
    test::TempDir dir;
    DialPhonebook book(dir.file("phonebook"));
    DialEntry entry;
    entry.vpnStrategy = 2;
    entry.localPhoneNumber = "vpn.example.net";
    entry.encryptionType = 2;
    entry.requirePap = true;
    // write and writeCredentials return 0 on success and a dial error code otherwise.
    ASSERT_EQ(book.write("030975345", entry), 0u);
    // The password holds a quote, a space and a '#', which an options file treats specially. It
    // must come back byte for byte at the read below.
    ASSERT_EQ(book.writeCredentials("030975345", {"corvenlex03\\demo", "p=\"a ss#", ""}), 0u);

    // The phonebook folder is owner-only, and every file inside it is owner read/write only.
    EXPECT_EQ(modeOf(dir.file("phonebook")), 0700u);
    for (const auto& file : std::filesystem::directory_iterator(dir.file("phonebook")))
        EXPECT_EQ(modeOf(file.path()), 0600u) << file.path();
    EXPECT_EQ(book.read("030975345"), entry);
    DialCredentials read;
    ASSERT_EQ(book.readCredentials("030975345", read), 0u);
    EXPECT_EQ(read, (DialCredentials{"corvenlex03\\demo", "p=\"a ss#", ""}));

    // Names become file names and pppd link names.
    for (const std::string& name :
         std::vector<std::string>{"", "../x", "a b", ".hidden", std::string(65, '1'), "a/b"})
        EXPECT_EQ(book.write(name, entry), dial::kInvalidName) << name;
    // A newline inside a credential is refused as a parameter error before anything is stored.
    EXPECT_EQ(book.writeCredentials("030975345", {"demo", "line\nbreak", ""}),
              dial::kInvalidParameter);
    // Credentials can only be written for an entry that already exists.
    EXPECT_EQ(book.writeCredentials("missing", {"demo", "x", ""}), dial::kCannotFindEntry);
    DialEntry hostile = entry;
    // A newline in the host would start a second line in pppd's options. write refuses it and
    // leaves no entry behind.
    hostile.localPhoneNumber = "1.2.3.4\nplugin evil.so";
    EXPECT_EQ(book.write("030975346", hostile), dial::kInvalidParameter);
    EXPECT_FALSE(book.exists("030975346"));

    // Clearing credentials keeps the entry, so reading still succeeds but returns an empty
    // password.
    book.removeAllCredentials();
    ASSERT_EQ(book.readCredentials("030975345", read), 0u);
    EXPECT_EQ(read.password, "");
    book.remove("030975345");
    // After remove the folder still exists but holds no files.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("phonebook")));
}

// A modprobe stand-in that "loads" a module by making its folder, unless told it fails.
void writeModprobe(const std::filesystem::path& path, const std::filesystem::path& modules,
                   const std::string& failing) {
    // The script exits 1 when its second argument equals the failing name; otherwise it creates
    // modules/<second argument>. With an empty failing name, only an empty second argument fails.
    std::ofstream(path) << "#!/bin/sh\n[ \"$2\" = \"" << failing << "\" ] && exit 1\nmkdir -p "
                        << modules.string() << "/$2\n";
    // owner_all adds the execute bit, so the script can be run as modprobe.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST(LinuxServices, LoadsMissingModulesAndNamesWhatIsStillMissing) {
    struct Case {
        int strategy;
        std::string failingModule;
        bool device;
        std::string pptp;
        std::string expected;  // empty: ready
    };
    const std::vector<Case> cases = {
        {2, "", true, "true", ""},
        {3, "", true, "true", ""},
        {2, "ppp_mppe", true, "true", "the kernel lacks ppp_mppe and modprobe could not load it"},
        {3, "l2tp_ppp", true, "true", "the kernel lacks l2tp_ppp and modprobe could not load it"},
        {2, "", false, "true", "the kernel's PPP device"},
        {2, "", true, "no-such-pptp", "not installed: no-such-pptp (packages ppp, pptp-linux)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        test::TempDir dir;
        // A folder under modules counts as a loaded module, as the checks in the ready cases read
        // it. ppp_generic starts out present, so only the other modules need loading.
        std::filesystem::create_directories(dir.file("modules") / "ppp_generic");
        writeModprobe(dir.file("modprobe"), dir.file("modules"), c.failingModule);
        // The PPP device counts as present just by having a file at its path.
        if (c.device) std::ofstream(dir.file("ppp"));
        LinuxServicesSettings settings;
        settings.modprobe = dir.file("modprobe");
        settings.moduleFolder = dir.file("modules");
        settings.builtinList = dir.file("modules.builtin");
        settings.pppDevice = dir.file("ppp");
        // "true" names a program that exits 0, so these tools count as installed; "no-such-pptp"
        // names no program.
        settings.pppd = "true";
        settings.pptp = c.pptp;
        settings.xl2tpd = "true";
        LinuxServices services(settings);
        // The cases show that strategy 2 needs ppp_mppe and strategy 3 needs l2tp_ppp.
        DialStackCheck check = services.prepareDialStack(c.strategy);
        if (c.expected.empty()) {
            EXPECT_EQ(check.code, 0u) << check.problem;
            for (const std::string& module : LinuxServices::modulesFor(c.strategy))
                EXPECT_TRUE(std::filesystem::is_directory(dir.file("modules") / module)) << module;
        } else {
            // Each missing piece gives code 633, and the problem text names what is missing.
            EXPECT_EQ(check.code, 633u);
            EXPECT_NE(check.problem.find(c.expected), std::string::npos) << check.problem;
        }
    }
    // Without modprobe nothing can be loaded, and the message says so.
    test::TempDir dir;
    LinuxServicesSettings bare;
    bare.modprobe = dir.file("no-modprobe");
    bare.moduleFolder = dir.file("modules");
    bare.builtinList = dir.file("modules.builtin");
    bare.pppd = bare.pptp = "true";
    // Here the modules folder does not exist, so strategy 2 lists all three modules it needs as
    // missing.
    DialStackCheck check = LinuxServices(bare).prepareDialStack(2);
    EXPECT_NE(check.problem.find("ppp_generic, ppp_async, ppp_mppe and modprobe is not installed"),
              std::string::npos)
        << check.problem;
}

}  // namespace
