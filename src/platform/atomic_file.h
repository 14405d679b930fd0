#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace norvak::platform {

struct AtomicFileOptions {
    unsigned mode = 0600;           // permission bits of the new file
    bool keepExistingMode = false;  // a file being replaced passes its own bits on
    bool replaceExisting = true;    // false: an existing target stays, and the write fails
    // Called with the complete, flushed temporary file just before it takes the target's
    // place; false abandons the write (tests interrupt a write there).
    std::function<bool(const std::filesystem::path& temporaryFile)> beforeReplace;
};

struct AtomicFileWrite {
    int error = 0;                // errno of the step that failed
    bool interrupted = false;     // beforeReplace abandoned the write
    int directoryError = 0;       // errno of the folder's flush, after the file took its place
    std::filesystem::path where;  // the file or folder that step concerned
    bool ok() const { return error == 0 && !interrupted; }
};

// Writes a file so that readers see the old content or the new, never a mix, and the new
// content is on disk before it takes the target's place: a unique temporary file beside the
// target ("<name>.tmp-XXXXXX", locked with flock while its writer lives), flushed, then
// renamed over it (or linked, when an existing target must stay), and the folder flushed.
// A failed step leaves no temporary file behind; one left by a killed writer is removed by
// removeStaleTemporaryFiles. The folder must exist. A failed flush of the folder cannot be
// undone: the write counts as done, and `directoryError` tells callers that need the new
// name on disk.
AtomicFileWrite writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                                    const AtomicFileOptions& options = {});

// Removes the temporary files of writes to `target` whose writer died before the rename:
// regular files named "<name>.tmp-XXXXXX" beside it, owned by this process's user, that no
// writer holds locked. Anything else of that name (a link, another user's file, a write
// still running) stays. Returns how many were removed.
int removeStaleTemporaryFiles(const std::filesystem::path& target);

// Flushes a folder, so that a rename, link or unlink inside it survives a crash; 0 or the
// errno of the failure.
int syncDirectory(const std::filesystem::path& directory);

}  // namespace norvak::platform
