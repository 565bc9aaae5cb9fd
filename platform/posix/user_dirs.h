#pragma once
// Where the client keeps its files in the user's home: the XDG base
// directories, and private folders for them.
#include <filesystem>

namespace zavik::platform::posix {

// $HOME, else the password database's home directory; empty when neither is known.
std::filesystem::path homeDirectory();

// The absolute path in the environment variable (for example XDG_CONFIG_HOME),
// else homeDirectory() / fallback (".config"). Empty without a home.
std::filesystem::path xdgDirectory(const char* variable, const char* fallback);

// Creates each missing folder of dir with mode 0700 (existing ones stay as
// they are); true when dir is a directory afterwards.
bool ensurePrivateDirectory(const std::filesystem::path& dir);

}  // namespace zavik::platform::posix
