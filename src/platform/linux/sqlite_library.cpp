// libsqlite3 loaded on first use instead of at program start: only the cleaning of browser
// cookies needs it, and loading and relocating it before the login window appears would
// cost every start. The functions the browser data cleaner uses are defined here and
// forward to the library; a function of SQLite that is not forwarded here is missing at link
// time: add it below. Without the library each of them fails with SQLITE_CANTOPEN or
// SQLITE_ERROR, so no cookie database is touched.
#include <dlfcn.h>
#include <sqlite3.h>

#include "platform/linux/loaded_library.h"

namespace {

using norvak::platform::bindSymbol;

struct SqliteLibrary {
    decltype(&::sqlite3_open_v2) open = nullptr;
    decltype(&::sqlite3_close_v2) close = nullptr;
    decltype(&::sqlite3_busy_timeout) busyTimeout = nullptr;
    decltype(&::sqlite3_prepare_v2) prepare = nullptr;
    decltype(&::sqlite3_bind_text) bindText = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;
    decltype(&::sqlite3_exec) exec = nullptr;
    bool loaded = false;
};

SqliteLibrary load() {
    SqliteLibrary library;
    void* handle = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return library;
    library.loaded = bindSymbol(handle, "sqlite3_open_v2", library.open) &&
                     bindSymbol(handle, "sqlite3_close_v2", library.close) &&
                     bindSymbol(handle, "sqlite3_busy_timeout", library.busyTimeout) &&
                     bindSymbol(handle, "sqlite3_prepare_v2", library.prepare) &&
                     bindSymbol(handle, "sqlite3_bind_text", library.bindText) &&
                     bindSymbol(handle, "sqlite3_step", library.step) &&
                     bindSymbol(handle, "sqlite3_finalize", library.finalize) &&
                     bindSymbol(handle, "sqlite3_exec", library.exec);
    return library;
}

// Loaded once, by the first thread that needs it; the others wait for it.
const SqliteLibrary& library() {
    static const SqliteLibrary loaded = load();
    return loaded;
}

}  // namespace

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** database, int flags, const char* vfs) {
    if (!library().loaded) {
        *database = nullptr;
        return SQLITE_CANTOPEN;
    }
    return library().open(filename, database, flags, vfs);
}

int sqlite3_close_v2(sqlite3* database) {
    // Without the library no database was ever opened: closing nothing succeeds.
    return library().loaded ? library().close(database) : SQLITE_OK;
}

int sqlite3_busy_timeout(sqlite3* database, int milliseconds) {
    return library().loaded ? library().busyTimeout(database, milliseconds) : SQLITE_ERROR;
}

int sqlite3_prepare_v2(sqlite3* database, const char* sql, int bytes, sqlite3_stmt** statement,
                       const char** tail) {
    if (!library().loaded) {
        *statement = nullptr;
        return SQLITE_ERROR;
    }
    return library().prepare(database, sql, bytes, statement, tail);
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int bytes,
                      void (*destructor)(void*)) {
    return library().loaded ? library().bindText(statement, index, text, bytes, destructor)
                            : SQLITE_ERROR;
}

int sqlite3_step(sqlite3_stmt* statement) {
    return library().loaded ? library().step(statement) : SQLITE_ERROR;
}

int sqlite3_finalize(sqlite3_stmt* statement) {
    return library().loaded ? library().finalize(statement) : SQLITE_OK;
}

int sqlite3_exec(sqlite3* database, const char* sql, int (*callback)(void*, int, char**, char**),
                 void* argument, char** error) {
    return library().loaded ? library().exec(database, sql, callback, argument, error)
                            : SQLITE_ERROR;
}

}  // extern "C"
