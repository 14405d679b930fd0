// The desktop user's browser data on real files: fixture Firefox and Chromium profiles with
// SQLite cookie databases and cache folders, made by the test under a home of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "platform/linux/browser_data_linux.h"
#include "support/temp_dir.h"

namespace norvak::platform {
namespace {

namespace fs = std::filesystem;
using Result = LinuxBrowserData::CookieResult;

// Creates missing parent folders first, so fixtures can be written at any depth under the home.
void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A SQLite database made of `sql`.
void makeDatabase(const fs::path& path, const std::string& sql) {
    // The ASSERT macros end only this helper on failure; the failure is still recorded, and the
    // calling test goes on.
    fs::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// rows(2, "t") gives "INSERT INTO t VALUES (0, 'name0');INSERT INTO t VALUES (1, 'name1');",
// matching the two-column fixture tables.
std::string rows(int count, const std::string& table) {
    std::string sql;
    for (int i = 0; i < count; ++i)
        sql += "INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", 'name" +
               std::to_string(i) + "');";
    return sql;
}

// Gives -1 when the database cannot be opened or queried, so a damaged or missing file never
// passes as an expected count of 0. Opening read-only keeps the count from creating a file.
int countRows(const fs::path& path, const std::string& table) {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM " + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Counts only direct entries, not the contents of subfolders.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A process of its own holding a POSIX lock on a file, as a running Firefox holds its
// profile's ".parentlock" (a lock of this process would not show to itself).
class LockHolder {
  public:
    // Two pipes make the child's lock visible to the test. The child reports over ready whether it
    // got the lock, then blocks on release until the test closes its write end. If a pipe cannot
    // be made, no child is started and locked() stays false.
    explicit LockHolder(const fs::path& file) {
        const std::string name = file.string();
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // O_CREAT makes the lock file if the profile has none yet.
            const int fd = ::open(name.c_str(), O_RDWR | O_CREAT, 0644);
            // With l_start and l_len left at zero, the write lock covers the whole file.
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // F_SETLK does not wait: it fails at once if another process already holds a
            // conflicting lock.
            const char locked = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
            (void)!::write(ready[1], &locked, 1);
            char end;
            (void)!::read(release[0], &end, 1);  // until the test lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char locked = '0';
        // The constructor blocks here until the child has reported, so locked() is settled before
        // any test step runs.
        if (pid_ > 0 && ::read(ready[0], &locked, 1) == 1) locked_ = locked == '1';
        ::close(ready[0]);
    }
    ~LockHolder() { end(); }
    // The process ends, and its lock with it.
    void end() {
        // Makes end() safe to call twice, once from a test and again from the destructor.
        if (release_ < 0) return;
        ::close(release_);
        release_ = -1;
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    bool locked() const { return locked_; }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

// The id of a process that has ended.
pid_t endedProcess() {
    // The child exits at once and is reaped, so the returned id names no running process until the
    // system reuses it.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string hostName() {
    // The buffer is zero-filled and gethostname gets one byte less than its size, so the name
    // stays terminated even when cut short. It builds Chromium's "host-pid" lock targets.
    char host[HOST_NAME_MAX + 1] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

class BrowserDataTest : public testing::Test {
  protected:
    // dir is declared first among the members, so it is made before these paths use dir.path().
    BrowserDataTest()
        : home(dir.path() / "home"),
          outside(dir.path() / "outside"),
          firefox(home / ".mozilla" / "firefox" / "abc.default"),
          firefoxCache(home / ".cache" / "mozilla" / "firefox" / "abc.default" / "cache2"),
          chromium(home / ".config" / "chromium" / "Default"),
          chromiumCache(home / ".cache" / "chromium" / "Default" / "Cache"),
          data(home, "", "") {}

    void SetUp() override {
        // The six profiles cover a relative profile, an absolute path outside the home, a relative
        // path climbing out of it, a missing folder, a damaged database and an unknown schema.
        writeFile(home / ".mozilla" / "firefox" / "profiles.ini",
                  "[General]\nStartWithLastProfile=1\n\n"
                  "[Profile0]\nName=default\nIsRelative=1\nPath=abc.default\n\n"
                  "[Profile1]\nName=elsewhere\nIsRelative=0\nPath=" +
                      outside.string() +
                      "\n\n"
                      "[Profile2]\nName=climbing\nIsRelative=1\nPath=../../../outside\n\n"
                      "[Profile3]\nName=gone\nIsRelative=1\nPath=missing.default\n\n"
                      "[Profile4]\nName=damaged\nIsRelative=1\nPath=damaged.default\n\n"
                      "[Profile5]\nName=odd\nIsRelative=1\nPath=odd.default\n");
        // Ten cookie rows sit beside three rows of another table, so the tests can tell an emptied
        // cookie table from a deleted file.
        makeDatabase(firefox / "cookies.sqlite",
                     "CREATE TABLE moz_cookies (id INTEGER, name TEXT);"
                     "CREATE TABLE moz_other (id INTEGER, name TEXT);" +
                         rows(10, "moz_cookies") + rows(3, "moz_other"));
        writeFile(firefox / "places.sqlite", "history");
        writeFile(firefoxCache / "entries" / "A1", "cached page");
        writeFile(firefoxCache / "index", "index");
        // The file exists but is not a SQLite database.
        writeFile(home / ".mozilla" / "firefox" / "damaged.default" / "cookies.sqlite",
                  "this is not a database");
        makeDatabase(home / ".mozilla" / "firefox" / "odd.default" / "cookies.sqlite",
                     "CREATE TABLE cookies_v9 (id INTEGER, name TEXT);" + rows(2, "cookies_v9"));

        // Outside the home: a profile that profiles.ini points at, and link targets.
        makeDatabase(outside / "cookies.sqlite",
                     "CREATE TABLE moz_cookies (id INTEGER, name TEXT);" + rows(4, "moz_cookies"));
        writeFile(outside / "target.txt", "keep me");
        writeFile(outside / "folder" / "inner.txt", "keep me too");
        // Links inside the cache point outside the home; removing the cache must remove the links,
        // not their targets.
        fs::create_symlink(outside / "target.txt", firefoxCache / "link-to-file");
        fs::create_symlink(outside / "folder", firefoxCache / "link-to-folder");

        writeFile(chromium / "Preferences", "{}");
        makeDatabase(chromium / "Network" / "Cookies",
                     "CREATE TABLE cookies (id INTEGER, name TEXT);"
                     "CREATE TABLE meta (id INTEGER, name TEXT);" +
                         rows(7, "cookies") + rows(2, "meta"));
        writeFile(chromiumCache / "Cache_Data" / "f_000001", "data");
        writeFile(chromiumCache / "Cache_Data" / "index", "index");
        // A second profile whose database is a link out of the profile.
        writeFile(chromium.parent_path() / "Profile 2" / "Preferences", "{}");
        fs::create_directories(chromium.parent_path() / "Profile 2" / "Network");
        fs::create_symlink(outside / "cookies.sqlite",
                           chromium.parent_path() / "Profile 2" / "Network" / "Cookies");
    }

    // Removes the temporary home and everything in it when the test ends.
    test::TempDir dir;
    fs::path home, outside, firefox, firefoxCache, chromium, chromiumCache;
    LinuxBrowserData data;
};

// Only the cookie tables of databases inside the home are emptied; every other table and file
// stays as it was.
TEST_F(BrowserDataTest, CookieTablesEmptiedEverythingElseKept) {
    ASSERT_TRUE(data.clearCookieFiles());
    EXPECT_EQ(countRows(firefox / "cookies.sqlite", "moz_cookies"), 0);
    EXPECT_EQ(countRows(firefox / "cookies.sqlite", "moz_other"), 3);
    EXPECT_EQ(countRows(chromium / "Network" / "Cookies", "cookies"), 0);
    EXPECT_EQ(countRows(chromium / "Network" / "Cookies", "meta"), 2);
    EXPECT_EQ(readFile(firefox / "places.sqlite"), "history");
    // Outside the home (named in profiles.ini, climbing out of it, or linked): untouched.
    EXPECT_EQ(countRows(outside / "cookies.sqlite", "moz_cookies"), 4);
    // A damaged database and one of another schema are left as they are.
    EXPECT_EQ(readFile(home / ".mozilla" / "firefox" / "damaged.default" / "cookies.sqlite"),
              "this is not a database");
    EXPECT_EQ(
        countRows(home / ".mozilla" / "firefox" / "odd.default" / "cookies.sqlite", "cookies_v9"),
        2);
    // Clearing must not create the folder of a profile that profiles.ini names but that does not
    // exist.
    EXPECT_FALSE(fs::exists(home / ".mozilla" / "firefox" / "missing.default"));
}

// Maps one database of each kind to the outcome clearCookieDatabase reports for it, in a single
// table-driven test.
TEST_F(BrowserDataTest, EachDatabaseOutcome) {
    const struct {
        const char* name;
        fs::path database;
        std::string table;
        Result expected;
    } cases[] = {
        {"cleared", firefox / "cookies.sqlite", "moz_cookies", Result::Cleared},
        {"missing", firefox / "nothing.sqlite", "moz_cookies", Result::Missing},
        {"damaged", home / ".mozilla/firefox/damaged.default/cookies.sqlite", "moz_cookies",
         Result::Unreadable},
        {"unknown schema", home / ".mozilla/firefox/odd.default/cookies.sqlite", "moz_cookies",
         Result::UnknownSchema},
        {"a link out of the profile", chromium.parent_path() / "Profile 2/Network/Cookies",
         "cookies", Result::Outside},
        {"outside the home", outside / "cookies.sqlite", "moz_cookies", Result::Outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data.clearCookieDatabase(c.database, c.table), c.expected);
    }
    // An unreadable database is reported, not deleted.
    EXPECT_TRUE(fs::exists(home / ".mozilla/firefox/damaged.default/cookies.sqlite"));
}

TEST_F(BrowserDataTest, ALockedDatabaseIsSkippedAndTheOthersCleared) {
    sqlite3* browser = nullptr;
    ASSERT_EQ(sqlite3_open((firefox / "cookies.sqlite").c_str(), &browser), SQLITE_OK);
    // A second connection holding an exclusive transaction keeps the cleaner from writing, as a
    // running browser's connection would.
    ASSERT_EQ(sqlite3_exec(browser, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_EQ(data.clearCookieDatabase(firefox / "cookies.sqlite", "moz_cookies"), Result::Locked);
    // One locked database does not fail the whole run: Chromium is still cleared, and Firefox is
    // named as keeping its cookies.
    EXPECT_TRUE(data.clearCookieFiles());
    EXPECT_EQ(countRows(chromium / "Network" / "Cookies", "cookies"), 0);
    EXPECT_EQ(data.browsersKeepingCookies(), std::vector<std::string>{"Firefox"});

    sqlite3_exec(browser, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(browser);
    // After the other connection commits, all ten rows are still there, so nothing was deleted
    // while the lock was held.
    EXPECT_EQ(countRows(firefox / "cookies.sqlite", "moz_cookies"), 10);
}

TEST_F(BrowserDataTest, RunningBrowsersKeepTheirCookiesUntilTheyAreClosed) {
    // Firefox runs with its profile: the POSIX lock on ".parentlock" and the "lock" link
    // (naming a process that outlives the browser here, as a reused id would: the free
    // POSIX lock settles it once the browser has ended).
    LockHolder firefoxRuns(firefox / ".parentlock");
    ASSERT_TRUE(firefoxRuns.locked());
    // The lock link names this test process, which stays alive after the lock holder ends.
    fs::create_symlink("127.0.1.1:+" + std::to_string(::getpid()), firefox / "lock");
    // Chromium runs (this process stands for it).
    const fs::path chromiumLock = chromium.parent_path() / "SingletonLock";
    // Chromium's SingletonLock target has the form "host-pid"; this process's id marks Chromium as
    // running.
    fs::create_symlink(hostName() + "-" + std::to_string(::getpid()), chromiumLock);
    // Google Chrome and LibreWolf ended without removing their locks (a crash).
    const fs::path chrome = home / ".config" / "google-chrome" / "Default";
    writeFile(chrome / "Preferences", "{}");
    makeDatabase(chrome / "Network" / "Cookies",
                 "CREATE TABLE cookies (id INTEGER, name TEXT);" + rows(5, "cookies"));
    // A lock naming an ended process is stale, so Chrome's cookies are cleared as if Chrome were
    // closed.
    fs::create_symlink(hostName() + "-" + std::to_string(endedProcess()),
                       chrome.parent_path() / "SingletonLock");
    const fs::path librewolf = home / ".librewolf" / "xyz.default";
    writeFile(home / ".librewolf" / "profiles.ini", "[Profile0]\nIsRelative=1\nPath=xyz.default\n");
    makeDatabase(librewolf / "cookies.sqlite",
                 "CREATE TABLE moz_cookies (id INTEGER, name TEXT);" + rows(6, "moz_cookies"));
    fs::create_symlink("127.0.1.1:+" + std::to_string(endedProcess()), librewolf / "lock");

    ASSERT_TRUE(data.clearCookieFiles());
    // Only the two browsers with live locks keep their cookies, in this order.
    EXPECT_EQ(data.browsersKeepingCookies(), (std::vector<std::string>{"Firefox", "Chromium"}));
    EXPECT_EQ(countRows(firefox / "cookies.sqlite", "moz_cookies"), 10);
    EXPECT_EQ(countRows(chromium / "Network" / "Cookies", "cookies"), 7);
    EXPECT_EQ(countRows(chrome / "Network" / "Cookies", "cookies"), 0);
    EXPECT_EQ(countRows(librewolf / "cookies.sqlite", "moz_cookies"), 0);
    // What can be cleaned is, and the browser is left running.
    ASSERT_TRUE(data.clearUrlCache());
    // Caches are emptied even while their browser runs.
    EXPECT_EQ(entriesIn(firefoxCache), 0u);
    // Signal 0 only checks that the lock-holding process still exists, so cleaning did not stop
    // it.
    EXPECT_EQ(::kill(firefoxRuns.pid(), 0), 0);

    // Closed (Firefox's link outlives it, as after a crash), the next cleaning clears them.
    firefoxRuns.end();
    fs::remove(chromiumLock);
    // With the POSIX lock free and Chromium's link removed, both browsers count as closed and are
    // cleared.
    ASSERT_TRUE(data.clearCookieFiles());
    EXPECT_TRUE(data.browsersKeepingCookies().empty());
    EXPECT_EQ(countRows(firefox / "cookies.sqlite", "moz_cookies"), 0);
    EXPECT_EQ(countRows(chromium / "Network" / "Cookies", "cookies"), 0);
}

TEST_F(BrowserDataTest, CachesEmptiedLinksRemovedAsLinks) {
    // Moved aside by an earlier run that ended before deleting it.
    writeFile(firefoxCache.parent_path() / "cache2.norvak-trash-1-1" / "entries" / "B", "old");
    ASSERT_TRUE(data.clearUrlCache());
    EXPECT_EQ(entriesIn(firefoxCache), 0u);
    EXPECT_EQ(entriesIn(chromiumCache), 0u);
    EXPECT_TRUE(fs::is_directory(firefoxCache));  // the folders themselves stay
    // finishRemovals deletes what was moved aside, including the folder left by the earlier run.
    data.finishRemovals();
    EXPECT_EQ(entriesIn(firefoxCache.parent_path()), 1u);  // cache2 alone: no trash left
    // Link targets outside the home keep their contents, so links were removed as links.
    EXPECT_EQ(readFile(outside / "target.txt"), "keep me");
    EXPECT_EQ(readFile(outside / "folder" / "inner.txt"), "keep me too");
    EXPECT_EQ(readFile(chromium / "Preferences"), "{}");
    EXPECT_EQ(countRows(firefox / "cookies.sqlite", "moz_cookies"), 10);
}

// The cache folder itself is a link out of the home; clearing must not empty the folder it points
// to.
TEST_F(BrowserDataTest, ACacheFolderThatIsALinkIsNotFollowed) {
    fs::remove_all(chromiumCache);
    fs::create_symlink(outside / "folder", chromiumCache);
    ASSERT_TRUE(data.clearUrlCache());
    data.finishRemovals();
    EXPECT_EQ(readFile(outside / "folder" / "inner.txt"), "keep me too");
}

}  // namespace
}  // namespace norvak::platform
