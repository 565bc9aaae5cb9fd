/*
 * Builds the engine's display texts from plain values: the error line for a dial error code, the
 * time stamps used for the temporary entry's name and the session identifier, and the traffic
 * line. The functions keep no state. trafficLine joins roundedKb and onlineTime, and each text
 * picks its language through i18n::tr using langmode.
 */
#include "engine/dial_texts.h"

#include <cstdio>

#include "i18n/language.h"

namespace zavik::engine {

std::string dialErrorLine(int code, int langmode) {
  std::string_view zh, en;
  switch (code) {
    case 930: zh = "服务器无法进行身份验证", en = "cannot be authenticated"; break;
    case 691: zh = "用户名和密码无法验证", en = "Username or password cannot be verified"; break;
    case 619:
    case 800: zh = "可能您的网络有限制或此线路存在故障", en = "May your network to limit or the line fault"; break;
    case 756:
    case 633:
      zh = "系统故障，请重新打开客户端或重新启动电脑";
      en = "System fault, please open the client or restart the computer";
      break;
    // Any code without its own case, for example 720, gets the generic replace-the-line text.
    default: zh = "无法连接，请更换线路", en = "Unable to connect, please replace the line"; break;
  }
  return i18n::tr(langmode, "错误：", "Error:") + std::to_string(code) + " " + i18n::tr(langmode, zh, en);
}

namespace {

std::string twoDigits(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

}  // namespace

std::string entryNameStamp(const platform::LocalTime& t) {
  // For 3 January at 09:05:07.045 this gives "01", "03", "9", "5", "7" and "45", joined as
  // "010395745".
  return twoDigits(t.month) + twoDigits(t.day) + std::to_string(t.hour) + std::to_string(t.minute) +
         std::to_string(t.second) + twoDigits(t.millisecond);
}

std::string uniqueIdStamp(const platform::LocalTime& t) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", t.year);
  return year + entryNameStamp(t);
}

std::string onlineTime(std::int64_t ms) {
  // Negative and sub-second durations become 0 seconds; 90061000 ms is 90061 s, shown as
  // "25:01:01".
  const std::int64_t seconds = ms > 0 ? ms / 1000 : 0;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

// Rounds half up: 1499 bytes give 1 KB, 1500 bytes give 2.
std::uint64_t roundedKb(std::uint64_t bytes) { return bytes / 1000 + (bytes % 1000 >= 500 ? 1 : 0); }

std::string trafficLine(std::uint64_t sent, std::uint64_t received, std::int64_t onlineMs, int langmode) {
  return i18n::tr(langmode, "已加速:", "Data:") + std::to_string(roundedKb(sent)) + "KB" + "/" +
         std::to_string(roundedKb(received)) + "KB" + i18n::tr(langmode, "  在线时间:", "  Time:") +
         onlineTime(onlineMs);
}

}  // namespace zavik::engine
