#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser_data.h"

namespace norvak::platform {

// How a running browser marks its profile as in use. Firefox family, in the profile
// folder: a POSIX lock on ".parentlock" (gone with the process) and a link "lock" ->
// "ADDRESS:+PID". Chromium family, in the user data folder that holds the profiles: a link
// "SingletonLock" -> "HOST-PID".
enum class ProfileLock { Firefox, Chromium };

// A browser profile of the desktop user: where its cookie databases and its disk cache
// folders are, and how to tell that its browser runs.
struct BrowserProfile {
    std::filesystem::path directory;
    std::vector<std::filesystem::path> cookieDatabases;  // SQLite files that may exist
    std::string cookieTable;                             // "moz_cookies" or "cookies"
    std::vector<std::filesystem::path> cacheFolders;     // folders that may exist
    std::string browser;                                 // the name the user knows
    ProfileLock lock = ProfileLock::Firefox;
    std::filesystem::path lockFolder;  // where the running browser's lock is
};

// The desktop user's browsers stand for the system browser: Firefox-family profiles
// (listed in profiles.ini) and Chromium-family profiles (Chromium, Google Chrome, Brave,
// Edge). Cookies are deleted row by row with SQLite, never by removing the database. A
// profile whose browser runs (its profile lock is held by a live process) keeps its
// cookies: the browser holds them in memory and their database locked, so they are left
// alone without waiting, and browsersKeepingCookies() names the browser; the browser is
// never ended. A database locked by anything else is skipped after a short wait, and its
// browser named too. Cache folders are emptied.
// Nothing outside the user's home is touched, and no symbolic link is followed: a link
// inside a cache folder is removed as a link. A cache folder's contents are moved aside
// into a sibling folder at once (one rename each) and deleted by a thread of their own,
// so the window is not blocked by thousands of files. Only an internal failure (out of
// memory) makes an operation return false.
class LinuxBrowserData : public BrowserData {
  public:
    // The browsers of `home`, with the configuration and cache roots of the XDG base
    // directories (relative or empty: home/.config and home/.cache).
    LinuxBrowserData(std::filesystem::path home, std::filesystem::path configHome,
                     std::filesystem::path cacheHome);
    // $HOME, $XDG_CONFIG_HOME and $XDG_CACHE_HOME of the process.
    static std::unique_ptr<LinuxBrowserData> fromEnvironment();
    // Waits for the deletions still running (the destructor does too).
    void finishRemovals();
    ~LinuxBrowserData() override;
    LinuxBrowserData(const LinuxBrowserData&) = delete;
    LinuxBrowserData& operator=(const LinuxBrowserData&) = delete;

    bool clearCookieFiles() override;
    bool clearUrlCache() override;
    std::vector<std::string> browsersKeepingCookies() const override { return keptCookies_; }

    // The profiles found now (read again by each operation: browsers come and go).
    std::vector<BrowserProfile> profiles() const;

    // The outcome of one cookie database, for the callers that want to know (tests).
    enum class CookieResult { Cleared, Missing, Locked, Unreadable, UnknownSchema, Outside };
    CookieResult clearCookieDatabase(const std::filesystem::path& database,
                                     const std::string& table) const;

    // Whether a browser runs with the profile now, by the lock it holds on it. A lock left
    // by a browser that ended (no such process, or another user's) does not count.
    static bool inUse(const BrowserProfile& profile);

  private:
    void addFirefoxFamily(std::vector<BrowserProfile>& out, const std::filesystem::path& root,
                          const std::filesystem::path& cacheRoot, const std::string& browser) const;
    void addChromiumFamily(std::vector<BrowserProfile>& out, const std::filesystem::path& root,
                           const std::filesystem::path& cacheRoot,
                           const std::string& browser) const;
    bool insideHome(const std::filesystem::path& path) const;
    void emptyFolder(const std::filesystem::path& folder);

    std::filesystem::path home_;
    std::filesystem::path configHome_;
    std::filesystem::path cacheHome_;
    unsigned trashCount_ = 0;
    std::vector<std::thread> removals_;
    std::vector<std::string> keptCookies_;  // by the last clearCookieFiles()
};

}  // namespace norvak::platform
