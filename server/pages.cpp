/*
 * Builds the service's HTML pages as UTF-8 strings. Fixed pages from the demo data get "{host}"
 * replaced with the service address, and the two picker pages list the demo games with one pick
 * link per zone. document() wraps each page in the same skeleton, which declares GBK because the
 * text is re-encoded before it is sent.
 */
#include "server/pages.h"

#include "util/codepage.h"
#include "util/percent_encoding.h"

namespace zavik::server {
namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // Searching resumes after the inserted text, so a replacement that itself contains the pattern
  // is not rescanned and the loop ends.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string document(std::string_view title, std::string_view body) {
  std::string out = "<!DOCTYPE html>\r\n<html><head><meta charset=gbk><title>";
  out.append(title).append("</title></head>\r\n<body>\r\n").append(body).append("\r\n</body></html>\r\n");
  return out;
}

std::string pickerPage(std::string_view host, bool hotOnly) {
  std::string body = hotOnly ? "<h3>热门游戏</h3>\r\n" : "<h3>游戏大全</h3>\r\n";
  body.append("<ul>\r\n");
  for (const auto& game : demoGames()) {
    // The hot page shows only games flagged hot, while the full list shows all of them, one item
    // each followed by its zone links.
    if (hotOnly && !game.hot) continue;
    body.append("<li>").append(pick(game.name, Lang::zh));
    for (const auto& zone : game.zones) {
      body.append(" <a href=\"").append(pickAddress(host, game, zone)).append("\">");
      body.append(zone.area).append(" ").append(zone.zone).append("</a>");
    }
    body.append("</li>\r\n");
  }
  body.append("</ul>");
  return document(hotOnly ? "热门游戏" : "游戏大全", body);
}

}  // namespace

std::string pickAddress(std::string_view host, const DemoGame& game, const DemoZone& zone) {
  std::string out = "http://";
  // The values follow "#" markers inside the fragment rather than a query string, so they never
  // reach the service in a request.
  out.append(host).append("/sysadmin/gameapi/gamepicked.php");
  // Values percent-encoded in the page's own charset (GBK), as the service's
  // pages write them; the client decodes them by the charset the page declares.
  const auto encoded = [](std::string_view text) { return util::percentEncode(util::toServiceCodePage(text)); };
  out.append("#WebGameJqId=").append(encoded(game.key));
  out.append("#name=").append(encoded(pick(game.name, Lang::zh)));
  out.append("#area=").append(encoded(zone.area));
  out.append("#zone=").append(encoded(zone.zone));
  return out;
}

std::optional<std::string> pageHtml(std::string_view path, std::string_view host) {
  // The picker paths are checked before the demo pages, so a demo page with one of these paths
  // would not be served.
  if (path == kHotGamesPath) return pickerPage(host, true);
  if (path == kGameListPath) return pickerPage(host, false);
  for (const auto& page : demoPages()) {
    if (page.path == path) return document(page.title, replaceAll(page.bodyHtml, "{host}", host));
  }
  return std::nullopt;
}

std::vector<std::string> pagePaths() {
  // Same order as the checks in pageHtml, picker pages first.
  std::vector<std::string> paths{std::string(kHotGamesPath), std::string(kGameListPath)};
  for (const auto& page : demoPages()) paths.push_back(page.path);
  return paths;
}

}  // namespace zavik::server
