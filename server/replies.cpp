/*
 * Builds the plain-text answers of the scripts that do not depend on accounts, drawing on the demo
 * data. Every line address passes through servedAddress, so the catalogue and findLine agree on
 * where each line is under any prefix from linePrefixOf. Catalogue addresses and line-check
 * credentials are scrambled with the line_scrambler encoders.
 */
#include "server/replies.h"

#include "server/line_scrambler.h"

namespace zavik::server {

namespace {
constexpr std::string_view kEol = "\r\n";
}

std::string checkReplyText(const CheckReply& reply, std::string_view ownHost, std::string_view peer) {
  const std::string host = reply.host.empty() ? std::string(ownHost) : reply.host;
  const std::string download = reply.downloadurl.empty()
                                   ? "http://" + std::string(ownHost) + "/nodraclient28/download.htm"
                                   : reply.downloadurl;
  const std::string userpeerip = reply.userpeerip.empty() ? std::string(peer) : reply.userpeerip;
  return userpeerip + "-" + reply.bypassip + "|" + reply.latestversion + "-" + reply.updatemode + "-" +
         reply.gamerouteswitch + "|" + host + "|(" + download + ")|" + reply.changeipswitch;
}

std::string servedAddress(const DemoLine& line, std::string_view linePrefix) {
  if (linePrefix.empty()) return line.address;
  return std::string(linePrefix) + line.address.substr(line.address.rfind('.') + 1);
}

std::string linePrefixOf(std::string_view network) {
  const std::size_t slash = network.find('/');
  // Only a literal "/24" suffix is accepted; "/16" or a missing mask gives empty.
  if (slash == std::string_view::npos || network.substr(slash) != "/24") return {};
  const std::string_view address = network.substr(0, slash);
  std::string prefix;
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = part < 3 ? address.find('.', start) : address.size();
    if (dot == std::string_view::npos) return {};
    const std::string_view digits = address.substr(start, dot - start);
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(digits)) > 255)
      return {};
    if (part < 3) prefix.append(digits).append(".");
    start = dot + 1;
  }
  return start == address.size() + 1 ? prefix : std::string();
}

std::string catalogueDocument(Lang lang, bool refresh, std::string_view linePrefix) {
  std::string out;
  const auto& areas = demoAreas();
  for (std::size_t area = 0; area < areas.size(); ++area) {
    out.append("[").append(pick(areas[area].name, lang)).append("]").append(kEol);
    for (const auto& line : demoLines()) {
      // Lines are grouped by area index, and a refresh-only line appears only in the refresh
      // variant; an area with no lines still gets its header.
      if (line.area != area || (line.refreshOnly && !refresh)) continue;
      out.append(pick(line.name, lang))
          .append("=")
          .append(encodelineip(servedAddress(line, linePrefix)))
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
    // Numbering restarts at 1 in each game section; games not marked routed get no section at all.
    int n = 1;
    for (const auto& range : game.ranges) {
      out.append(std::to_string(n++)).append("=").append(range.destination).append("|").append(range.mask);
      out.append(kEol);
    }
  }
  return out;
}

const DemoLine* findLine(std::string_view address, std::string_view linePrefix) {
  for (const auto& line : demoLines()) {
    // Compares against the served address, so with a prefix the plain 127.0.0.x address no longer
    // matches; the first matching line wins.
    if (servedAddress(line, linePrefix) == address) return &line;
  }
  return nullptr;
}

std::string lineCheckReply(const DemoLine& line) {
  // credmode "2" sends user and password and "9" only the user, while any other mode gets the
  // own-account token.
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
