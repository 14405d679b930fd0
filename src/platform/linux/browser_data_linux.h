#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser_data.h"

namespace norvak::platform {

// A browser profile of the desktop user: where its cookie databases and its disk cache
// folders are.
struct BrowserProfile {
    std::filesystem::path directory;
    std::vector<std::filesystem::path> cookieDatabases;  // SQLite files that may exist
    std::string cookieTable;                             // "moz_cookies" or "cookies"
    std::vector<std::filesystem::path> cacheFolders;     // folders that may exist
};

// The desktop user's browsers stand for the system browser: Firefox-family profiles
// (listed in profiles.ini) and Chromium-family profiles (Chromium, Google Chrome, Brave,
// Edge). Cookies are deleted row by row with SQLite, never by removing the database; a
// database that a running browser keeps locked is skipped. Cache folders are emptied.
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

    // The profiles found now (read again by each operation: browsers come and go).
    std::vector<BrowserProfile> profiles() const;

    // The outcome of one cookie database, for the callers that want to know (tests).
    enum class CookieResult { Cleared, Missing, Locked, Unreadable, UnknownSchema, Outside };
    CookieResult clearCookieDatabase(const std::filesystem::path& database,
                                     const std::string& table) const;

  private:
    void addFirefoxFamily(std::vector<BrowserProfile>& out, const std::filesystem::path& root,
                          const std::filesystem::path& cacheRoot) const;
    void addChromiumFamily(std::vector<BrowserProfile>& out, const std::filesystem::path& root,
                           const std::filesystem::path& cacheRoot) const;
    bool insideHome(const std::filesystem::path& path) const;
    void emptyFolder(const std::filesystem::path& folder);

    std::filesystem::path home_;
    std::filesystem::path configHome_;
    std::filesystem::path cacheHome_;
    unsigned trashCount_ = 0;
    std::vector<std::thread> removals_;
};

}  // namespace norvak::platform
