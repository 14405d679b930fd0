#include "platform/linux/browser_data_linux.h"

#include "platform/environment.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace norvak::platform {

namespace fs = std::filesystem;

namespace {

// A running browser keeps its database locked; waiting longer would only stall the window.
constexpr int kBusyTimeoutMs = 50;

// A process of this user with that id exists (a lock left by one that ended, or an id now
// taken by another user's process, names no running browser of the user).
bool processRuns(long pid) {
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// The process id at the end of a lock link's target after `separator` ("ADDRESS:+PID",
// "HOST-PID"), with what comes before it; nullopt when the link is missing or of another
// form.
std::optional<std::pair<std::string, long>> lockLinkOwner(const fs::path& link,
                                                          std::string_view separator) {
    std::error_code error;
    const std::string target = fs::read_symlink(link, error).string();
    const std::size_t at = target.rfind(separator);
    if (error || at == std::string::npos) return std::nullopt;
    const std::string_view digits = std::string_view(target).substr(at + separator.size());
    long pid = 0;
    auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (failure != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return std::pair{target.substr(0, at), pid};
}

// Whether another process holds a POSIX lock on the file: 1 held, 0 free, -1 when the file
// is missing or cannot be asked (not a regular file, no locks on its file system).
int posixLockHeld(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    int held = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fcntl(fd, F_GETLK, &query) == 0)
        held = query.l_type == F_UNLCK ? 0 : 1;
    ::close(fd);  // this process holds no lock on it that closing could drop
    return held;
}

bool firefoxRuns(const fs::path& profile) {
    // The POSIX lock ends with the browser, so it settles the question where it can be
    // asked; the link may outlive a browser that crashed.
    const int held = posixLockHeld(profile / ".parentlock");
    if (held >= 0) return held == 1;
    const auto owner = lockLinkOwner(profile / "lock", ":+");
    return owner && processRuns(owner->second);
}

bool chromiumRuns(const fs::path& userData) {
    const auto owner = lockLinkOwner(userData / "SingletonLock", "-");
    if (!owner) return false;
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return false;
    // A lock of another computer sharing the folder cannot be checked from here: the
    // database itself then tells whether it is in use.
    return owner->first == host && processRuns(owner->second);
}

bool isPlainDirectory(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isPlainFile(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool startsWith(const fs::path& path, const fs::path& prefix) {
    auto [end, _] = std::mismatch(prefix.begin(), prefix.end(), path.begin(), path.end());
    return end == prefix.end();
}

// The profile sections of a profiles.ini: (IsRelative, Path) of each [ProfileN].
std::vector<std::pair<bool, std::string>> profileEntries(const fs::path& ini) {
    std::vector<std::pair<bool, std::string>> entries;
    if (!isPlainFile(ini)) return entries;
    std::ifstream in(ini);
    std::string line;
    bool inProfile = false;
    bool relative = true;
    std::string path;
    auto flush = [&] {
        if (inProfile && !path.empty()) entries.emplace_back(relative, path);
        relative = true;
        path.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            flush();
            inProfile = line.starts_with("[Profile");
        } else if (line.starts_with("IsRelative=")) {
            relative = line.substr(11) != "0";
        } else if (line.starts_with("Path=")) {
            path = line.substr(5);
        }
    }
    flush();
    return entries;
}

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, SqliteClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

bool busy(int code) {
    code &= 0xff;  // primary result code
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

}  // namespace

LinuxBrowserData::LinuxBrowserData(fs::path home, fs::path configHome, fs::path cacheHome)
    : home_(std::move(home)), configHome_(std::move(configHome)), cacheHome_(std::move(cacheHome)) {
    if (!configHome_.is_absolute()) configHome_ = home_ / ".config";
    if (!cacheHome_.is_absolute()) cacheHome_ = home_ / ".cache";
    std::error_code error;
    fs::path canonical = fs::canonical(home_, error);
    if (!error) home_ = canonical;
}

std::unique_ptr<LinuxBrowserData> LinuxBrowserData::fromEnvironment() {
    std::string home = environmentValue("HOME");
    if (home.empty())
        if (const passwd* user = ::getpwuid(::geteuid())) home = user->pw_dir;
    return std::make_unique<LinuxBrowserData>(home, environmentValue("XDG_CONFIG_HOME"),
                                              environmentValue("XDG_CACHE_HOME"));
}

void LinuxBrowserData::finishRemovals() {
    for (std::thread& removal : removals_) removal.join();
    removals_.clear();
}

LinuxBrowserData::~LinuxBrowserData() {
    finishRemovals();
}

// Inside the home, with every symbolic link on the way resolved.
bool LinuxBrowserData::insideHome(const fs::path& path) const {
    if (home_.empty() || !home_.is_absolute()) return false;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return !error && startsWith(resolved, home_) && resolved != home_;
}

void LinuxBrowserData::addFirefoxFamily(std::vector<BrowserProfile>& out, const fs::path& root,
                                        const fs::path& cacheRoot,
                                        const std::string& browser) const {
    for (const auto& [relative, path] : profileEntries(root / "profiles.ini")) {
        const fs::path given(path);
        if (relative == given.is_absolute()) continue;  // a relative path that is not
        if (std::find(given.begin(), given.end(), "..") != given.end()) continue;
        const fs::path directory = relative ? root / given : given;
        if (!insideHome(directory) || !isPlainDirectory(directory)) continue;
        BrowserProfile profile{
            directory, {directory / "cookies.sqlite"}, "moz_cookies", {directory / "cache2"},
            browser,   ProfileLock::Firefox,           directory};
        // The disk cache of a profile below the root lives below the cache root.
        if (relative) profile.cacheFolders.push_back(cacheRoot / given / "cache2");
        out.push_back(std::move(profile));
    }
}

void LinuxBrowserData::addChromiumFamily(std::vector<BrowserProfile>& out, const fs::path& root,
                                         const fs::path& cacheRoot,
                                         const std::string& browser) const {
    if (!isPlainDirectory(root) || !insideHome(root)) return;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path directory = it->path();
        if (!isPlainDirectory(directory) || !isPlainFile(directory / "Preferences")) continue;
        const fs::path name = directory.filename();
        BrowserProfile profile{directory,
                               {directory / "Network" / "Cookies", directory / "Cookies"},
                               "cookies",
                               {cacheRoot / name / "Cache", cacheRoot / name / "Code Cache",
                                directory / "Cache", directory / "Code Cache"},
                               browser,
                               ProfileLock::Chromium,
                               root};
        out.push_back(std::move(profile));
    }
}

std::vector<BrowserProfile> LinuxBrowserData::profiles() const {
    std::vector<BrowserProfile> out;
    const fs::path snap = home_ / "snap";
    const fs::path flatpak = home_ / ".var" / "app";
    const struct {
        fs::path root, cacheRoot;
        const char* browser;
    } firefoxFamily[] = {
        {home_ / ".mozilla" / "firefox", cacheHome_ / "mozilla" / "firefox", "Firefox"},
        {snap / "firefox" / "common" / ".mozilla" / "firefox",
         snap / "firefox" / "common" / ".cache" / "mozilla" / "firefox", "Firefox"},
        {flatpak / "org.mozilla.firefox" / ".mozilla" / "firefox",
         flatpak / "org.mozilla.firefox" / "cache" / "mozilla" / "firefox", "Firefox"},
        {home_ / ".librewolf", cacheHome_ / "librewolf", "LibreWolf"},
        {home_ / ".waterfox", cacheHome_ / "waterfox", "Waterfox"},
    };
    for (const auto& family : firefoxFamily)
        addFirefoxFamily(out, family.root, family.cacheRoot, family.browser);
    const struct {
        const char* folder;
        const char* browser;
    } chromiumFamily[] = {{"chromium", "Chromium"},
                          {"google-chrome", "Google Chrome"},
                          {"google-chrome-beta", "Google Chrome"},
                          {"google-chrome-unstable", "Google Chrome"},
                          {"BraveSoftware/Brave-Browser", "Brave"},
                          {"microsoft-edge", "Microsoft Edge"},
                          {"microsoft-edge-beta", "Microsoft Edge"},
                          {"microsoft-edge-dev", "Microsoft Edge"}};
    for (const auto& family : chromiumFamily)
        addChromiumFamily(out, configHome_ / family.folder, cacheHome_ / family.folder,
                          family.browser);
    addChromiumFamily(out, snap / "chromium" / "common" / "chromium",
                      snap / "chromium" / "common" / ".cache" / "chromium", "Chromium");
    return out;
}

bool LinuxBrowserData::inUse(const BrowserProfile& profile) {
    return profile.lock == ProfileLock::Firefox ? firefoxRuns(profile.lockFolder)
                                                : chromiumRuns(profile.lockFolder);
}

LinuxBrowserData::CookieResult LinuxBrowserData::clearCookieDatabase(
    const fs::path& database, const std::string& table) const {
    struct stat info {};
    if (::lstat(database.c_str(), &info) != 0) return CookieResult::Missing;
    if (!S_ISREG(info.st_mode) || !insideHome(database)) return CookieResult::Outside;

    sqlite3* raw = nullptr;
    // Never created, never reached through a link.
    int code = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                               nullptr);
    Database db(raw);
    if (code != SQLITE_OK) return CookieResult::Unreadable;
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    sqlite3_stmt* rawStatement = nullptr;
    code = sqlite3_prepare_v2(db.get(),
                              "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                              &rawStatement, nullptr);
    Statement lookup(rawStatement);
    if (code != SQLITE_OK) return busy(code) ? CookieResult::Locked : CookieResult::Unreadable;
    sqlite3_bind_text(lookup.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    code = sqlite3_step(lookup.get());
    if (code == SQLITE_DONE) return CookieResult::UnknownSchema;
    if (code != SQLITE_ROW) return busy(code) ? CookieResult::Locked : CookieResult::Unreadable;
    lookup.reset();

    // The table name is one of ours, checked above; quoted all the same.
    const std::string remove = "DELETE FROM \"" + table + "\"";
    code = sqlite3_exec(db.get(), remove.c_str(), nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) return CookieResult::Cleared;
    return busy(code) ? CookieResult::Locked : CookieResult::Unreadable;
}

void LinuxBrowserData::emptyFolder(const fs::path& folder) {
    if (!isPlainDirectory(folder) || !insideHome(folder)) return;
    const std::string trashPrefix = folder.filename().string() + ".norvak-trash-";
    std::vector<fs::path> entries, trash;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    // What an earlier run moved aside and did not finish deleting.
    for (fs::directory_iterator it(folder.parent_path(), error), end; !error && it != end;
         it.increment(error))
        if (it->path().filename().string().starts_with(trashPrefix) && isPlainDirectory(it->path()))
            trash.push_back(it->path());

    const fs::path aside = folder.parent_path() / (trashPrefix + std::to_string(::getpid()) + "-" +
                                                   std::to_string(++trashCount_));
    const bool movable = ::mkdir(aside.c_str(), 0700) == 0;
    if (movable) trash.push_back(aside);
    for (const fs::path& entry : entries) {
        std::error_code ignored;
        if (movable && ::rename(entry.c_str(), (aside / entry.filename()).c_str()) == 0) continue;
        // A link is removed itself, never what it points to; a folder with its contents.
        fs::remove_all(entry, ignored);
    }
    if (trash.empty()) return;
    removals_.emplace_back([trash] {
        for (const fs::path& folder : trash) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);  // links inside are removed as links
        }
    });
}

bool LinuxBrowserData::clearCookieFiles() {
    try {
        keptCookies_.clear();
        auto kept = [&](const std::string& browser) {
            if (std::find(keptCookies_.begin(), keptCookies_.end(), browser) == keptCookies_.end())
                keptCookies_.push_back(browser);
        };
        for (const BrowserProfile& profile : profiles()) {
            // Its cookies live in the running browser's memory: deleting the rows would not
            // end them, and its database stays locked while it runs.
            if (inUse(profile)) {
                kept(profile.browser);
                continue;
            }
            for (const fs::path& database : profile.cookieDatabases)
                if (clearCookieDatabase(database, profile.cookieTable) == CookieResult::Locked)
                    kept(profile.browser);
        }
        return true;
    } catch (...) {
        return false;  // an internal failure (memory): the caller stops
    }
}

bool LinuxBrowserData::clearUrlCache() {
    try {
        for (const BrowserProfile& profile : profiles())
            for (const fs::path& folder : profile.cacheFolders) emptyFolder(folder);
        return true;
    } catch (...) {
        return false;  // an internal failure (memory): the caller stops
    }
}

}  // namespace norvak::platform
