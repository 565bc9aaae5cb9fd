#pragma once
// Where the client keeps its choices in the registry, and how a saved
// combo-box or page index reads.
#include <string>

namespace zavik {

// Per user (HKEY_CURRENT_USER): login choices, DNS preset, settings.
inline constexpr const char* kUserKey = "Software\\zaviknodraclient";
// Machine-wide (HKEY_LOCAL_MACHINE): the window's choices saved at exit.
inline constexpr const char* kMachineKey = "\\SOFTWARE\\zaviknodraclient";

// A saved index counts as set when non-empty and not "-1" (none).
inline bool isSavedIndex(const std::string& v) { return !v.empty() && v != "-1"; }

}  // namespace zavik
