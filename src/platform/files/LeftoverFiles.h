#pragma once
// The temporary files of AtomicFile.h that a run which was killed (or lost its power) left behind. Up
// to the size of the file they were to replace each, they would otherwise stay for ever.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvel::files {

// The process id in `name` when it is a temporary name of AtomicFile.h for a file whose name ends in
// `suffix` ("fenban.edb.4711.3.tmp" for ".edb": the suffix in any letter case, then a process id and
// a serial, both decimal); nullopt for any other name.
std::optional<unsigned long> temporaryOwner(std::string_view name, std::string_view suffix);

// True while a process with that id exists (on POSIX also one of another user, or a zombie).
bool processRuns(unsigned long id);

// Removes from `folder` itself (not from folders below it) every regular file that temporaryOwner
// recognises for `suffix` and that no running process holds: the process named in it has ended and,
// on POSIX, no process holds its lock. Links, folders and every other name are left alone, and so is
// whatever cannot be examined or removed. Returns the paths removed.
std::vector<std::filesystem::path> removeLeftoverTemporaries(const std::filesystem::path& folder,
                                                             std::string_view suffix);

}  // namespace quorvel::files
