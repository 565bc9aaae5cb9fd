#pragma once
// The account service's scripts and pages, in one place. Scripts marked as
// language variants get "_en" (English) or "_tw" (Traditional) before ".php".
#include <string>
#include <string_view>

namespace zavik::service {

namespace path {
inline constexpr std::string_view netcheck = "/sysadmin/useradmin/netchecknodra28.php";
inline constexpr std::string_view usercheck = "/sysadmin/useradmin/userchecknodra28.php";       // lang
inline constexpr std::string_view vpnlist = "/sysadmin/useradmin/vpnlistnodra28.php";           // lang
inline constexpr std::string_view routelist = "/sysadmin/gameapi/routelistnodra28.php";         // lang
inline constexpr std::string_view flushvpnlist = "/sysadmin/useradmin/flushvpnlistnodra28.php"; // lang
inline constexpr std::string_view datecheck = "/sysadmin/useradmin/datechecknodra28.php";       // lang
inline constexpr std::string_view statuscheck = "/sysadmin/useradmin/statuschecknodra28.php";
inline constexpr std::string_view ipcheck = "/sysadmin/useradmin/ipchecknodra28.php";
inline constexpr std::string_view registeruser = "/sysadmin/useradmin/user_self_new_savenodra28.php";
inline constexpr std::string_view reckon = "/sysadmin/useradmin/reckon_new_savenodra28.php";
inline constexpr std::string_view mypass = "/sysadmin/useradmin/mypass_savenodra28.php";
inline constexpr std::string_view maintop = "/nodraclient28/maintop.htm";
inline constexpr std::string_view news = "/nodraclient28/news.htm";
inline constexpr std::string_view app = "/nodraclient28/app.htm";
inline constexpr std::string_view banner = "/nodraclient28/top.htm";
inline constexpr std::string_view help = "/nodraclient/help.htm";
inline constexpr std::string_view qa = "/nodraclient/qa.htm";
inline constexpr std::string_view user = "/nodraclient/user.htm";
inline constexpr std::string_view gg = "/nodraclient/gg.htm";
inline constexpr std::string_view hotgames = "/sysadmin/gameapi/hotnodra28.php";
inline constexpr std::string_view gamelist = "/sysadmin/gameapi/gamelistnodra28.php";
}  // namespace path

// The language variant of a script path for langmode.
std::string langScript(std::string_view scriptPath, int langmode);

// "http://" + host + path.
std::string makeUrl(std::string_view host, std::string_view path);

// The query of the list requests: "?viewstr=" + viewstr + "&&viewuser=" + user.
std::string listQuery(std::string_view viewstr, std::string_view user);

}  // namespace zavik::service
