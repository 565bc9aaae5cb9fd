#include "catalogue/line_paint.h"

#include "i18n/traditional.h"
#include "util/convert.h"

namespace zavik::catalogue {

CellPaint vt1DrawText(const ps& row, int /*column*/, bool focused) {
  CellPaint p;
  if (focused) {
    p.background = kFocusedBackground;
    p.bold = true;
    p.fontColor = kFocusedFont;
  }
  static const std::string timedOutTw = i18n::totraditional("超时");
  const std::string& d = row.delay;
  if (d == "超时" || d == timedOutTw) {
    p.background = kTimedOutBackground;
    return p;
  }
  if (d == "NA") return p;
  // Failure texts such as "禁ping" are not integers and paint like a delay of 0.
  const int v = util::tryToInt(d).value_or(0);
  if (v < 0) return p;
  if (v <= 200)
    p.background = rgb(170, 255, 155);
  else if (v <= 250)
    p.background = rgb(200, 255, 150);
  else if (v <= 300)
    p.background = rgb(225, 255, 140);
  else
    p.background = rgb(240, 255, 140);
  return p;
}

}  // namespace zavik::catalogue
