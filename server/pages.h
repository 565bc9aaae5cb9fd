#pragma once
// The web pages of the service: the client's banner, panels and help pages,
// and the two game-picker pages whose links carry the pick address.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/demo_data.h"

namespace zavik::server {

inline constexpr std::string_view kHotGamesPath = "/sysadmin/gameapi/hotnodra28.php";
inline constexpr std::string_view kGameListPath = "/sysadmin/gameapi/gamelistnodra28.php";

// The link a picker page offers for one game zone:
// ".../gamepicked.php#WebGameJqId=<key>#name=<game>#area=<area>#zone=<zone>",
// the values percent-encoded in GBK.
std::string pickAddress(std::string_view host, const DemoGame& game, const DemoZone& zone);

// The HTML page served at path (UTF-8, declared as GBK), or nothing when
// path is not a page. host is the service's own "127.0.0.1:PORT".
std::optional<std::string> pageHtml(std::string_view path, std::string_view host);

// Every path pageHtml answers.
std::vector<std::string> pagePaths();

}  // namespace zavik::server
