/*
 * Checks the pure paint rule for a tree cell, which takes a row, a column and whether the row is
 * focused, and returns the background, the boldness and the font colour.
 */
#include "catalogue/line_paint.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>


namespace zavik::catalogue {
namespace {

TEST(LinePaint, BackgroundByDelayClass) {
  struct Case {
    std::string delay;
    std::optional<ui::Color> background;
  };
  const ui::Color fast = rgb(170, 255, 155), medium = rgb(200, 255, 150), slow = rgb(225, 255, 140),
                  slowest = rgb(240, 255, 140);
  // A delay up to 200 is fast, 201 to 250 medium, 251 to 300 slow and above 300 slowest. NA and
  // negative delays get no background, and the timed-out text in either script gets its own
  // colour.
  const Case cases[] = {
      {"0", fast},       {"200", fast},       {"201", medium},  {"210", medium},
      {"250", medium},   {"251", slow},       {"300", slow},    {"301", slowest},
      {"5000", slowest}, {"NA", std::nullopt}, {"-1", std::nullopt},
      {"超时", kTimedOutBackground},          {"超時", kTimedOutBackground},
      // Failure texts of the batch test are not integers: painted as 0.
      {"禁ping", fast},  {"Unknown", fast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    ps r;
    r.delay = c.delay;
    // The column makes no difference to the result.
    for (int column = 0; column < 4; ++column) {
      const CellPaint p = vt1DrawText(r, column, false);
      EXPECT_EQ(p.background, c.background);
      EXPECT_FALSE(p.bold);
      EXPECT_EQ(p.fontColor, std::nullopt);
    }
  }
}

TEST(LinePaint, FocusedRowIsBoldBlueAndKeepsTheDelayColour) {
  struct Case {
    std::string delay;
    ui::Color background;
  };
  // Focus keeps any delay colour and supplies its own background only where the delay gives none.
  const Case cases[] = {{"NA", kFocusedBackground},
                        {"-5", kFocusedBackground},
                        {"210", rgb(200, 255, 150)},
                        {"超时", kTimedOutBackground}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    ps r;
    r.delay = c.delay;
    const CellPaint p = vt1DrawText(r, 2, true);
    EXPECT_EQ(p.background, c.background);
    EXPECT_TRUE(p.bold);
    EXPECT_EQ(p.fontColor, rgb(0, 0, 255));
  }
}

}  // namespace
}  // namespace zavik::catalogue
