#pragma once
// The line record: one per row of the line tree, made from one catalogue
// entry ("line name = scrambled address, online rate, mode-2 flag, credential
// mode[, unused]"). The record type itself lives with the tree model that owns it.
#include <optional>
#include <string>
#include <string_view>

#include "ui/line_record.h"

namespace zavik::catalogue {

using ui::ps;

// The record of the entry (name, value), or nothing when the value is empty
// (such a line is still listed in the line combo). Texts depend on langmode.
// Throws util::ConvertError when field 3 is not an integer: the caller
// decides whether that stops a fill with a message or is ignored.
std::optional<ps> makelinerecord(std::string_view name, std::string_view value, int langmode);

// The mode-2 support text of the interface language.
std::string l2tptext(bool supported, int langmode);

}  // namespace zavik::catalogue
