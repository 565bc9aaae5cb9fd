#pragma once
// The helper's fixed folders (phonebook, run files, journal), made and
// checked before anything is written to them: each is a directory (never a
// symbolic link) owned by the helper's user (root) with mode 0700, and each
// folder above it is owned by root and writable by nobody else (or sticky,
// as /tmp is), so no other user can swap it for one of their own.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace zavik::helper {

// Makes what is missing of `dir` (folders above it 0755, itself `mode`) and
// checks the whole path as above; sets the folder's own mode when it
// differs. Empty when the folder is fit for use, else the reason. (The
// socket's folder is 0755: clients must reach the socket in it.)
std::string ensureRootFolder(const std::filesystem::path& dir, mode_t mode = 0700);

}  // namespace zavik::helper
