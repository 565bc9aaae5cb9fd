#include "server/replies.h"

#include "server/line_scrambler.h"

namespace zavik::server {

namespace {
constexpr std::string_view kEol = "\r\n";
}

std::string checkReplyText(const CheckReply& reply, std::string_view ownHost) {
  const std::string host = reply.host.empty() ? std::string(ownHost) : reply.host;
  const std::string download = reply.downloadurl.empty()
                                   ? "http://" + std::string(ownHost) + "/nodraclient28/download.htm"
                                   : reply.downloadurl;
  return reply.userpeerip + "-" + reply.bypassip + "|" + reply.latestversion + "-" + reply.updatemode + "-" +
         reply.gamerouteswitch + "|" + host + "|(" + download + ")|" + reply.changeipswitch;
}

std::string catalogueDocument(Lang lang, bool refresh) {
  std::string out;
  const auto& areas = demoAreas();
  for (std::size_t area = 0; area < areas.size(); ++area) {
    out.append("[").append(pick(areas[area].name, lang)).append("]").append(kEol);
    for (const auto& line : demoLines()) {
      if (line.area != area || (line.refreshOnly && !refresh)) continue;
      out.append(pick(line.name, lang))
          .append("=")
          .append(encodelineip(line.address))
          .append(",")
          .append(line.onlinerate)
          .append(",")
          .append(std::to_string(line.l2tp))
          .append(",")
          .append(line.credmode)
          .append(kEol);
    }
  }
  return out;
}

std::string routeListDocument(Lang lang) {
  std::string out;
  out.append("[").append(pick(allGamesSection(), lang)).append("]").append(kEol);
  out.append("1=0.0.0.0|0.0.0.0").append(kEol);
  for (const auto& game : demoGames()) {
    if (!game.routed) continue;
    out.append("; ").append(pick(game.name, lang)).append(kEol);
    out.append("[").append(game.key).append("]").append(kEol);
    int n = 1;
    for (const auto& range : game.ranges) {
      out.append(std::to_string(n++)).append("=").append(range.destination).append("|").append(range.mask);
      out.append(kEol);
    }
  }
  return out;
}

const DemoLine* findLine(std::string_view address) {
  for (const auto& line : demoLines()) {
    if (line.address == address) return &line;
  }
  return nullptr;
}

std::string lineCheckReply(const DemoLine& line) {
  if (line.credmode == "2") {
    return encodelineuser(line.dialUser) + std::string(kLineCredentialsMarker) +
           encodelinepass(line.dialPassword);
  }
  if (line.credmode == "9") {
    // The piece before the marker must not be empty: the client drops empty
    // pieces and would then read the user name as field 1.
    return "ok" + std::string(kLineUserMarker) + encodelineuser(line.dialUser);
  }
  return std::string(kOwnAccountToken);
}

}  // namespace zavik::server
