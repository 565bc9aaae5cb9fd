#pragma once
// How a row of the line tree is painted: the focused row stands out, and the
// background tells the delay class at a glance. A pure function the frontend
// calls for every cell before drawing its text.
#include <optional>

#include "catalogue/line_record.h"
#include "ui/control.h"

namespace zavik::catalogue {

constexpr ui::Color rgb(int r, int g, int b) {
  return static_cast<ui::Color>(r) | (static_cast<ui::Color>(g) << 8) | (static_cast<ui::Color>(b) << 16);
}

struct CellPaint {
  // Fill colour of the cell rectangle widened by kPaintInflate pixels on the
  // left and on the right; nothing means the tree's default background.
  std::optional<ui::Color> background;
  bool bold = false;
  // Nothing means the default text colour.
  std::optional<ui::Color> fontColor;
  bool operator==(const CellPaint&) const = default;
};
inline constexpr int kPaintInflate = 4;

inline constexpr ui::Color kFocusedBackground = rgb(100, 200, 255);
inline constexpr ui::Color kFocusedFont = rgb(0, 0, 255);
inline constexpr ui::Color kTimedOutBackground = rgb(164, 162, 165);

// Every cell of a row is painted alike; column is accepted for the frontend's
// convenience and does not change the result.
CellPaint vt1DrawText(const ps& row, int column, bool focused);

}  // namespace zavik::catalogue
