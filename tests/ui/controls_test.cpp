/*
 * Checks the rules of the UI controls: mode radio buttons exclude each other whether clicked or
 * set in code, and change and click handlers run only for user actions.
 */
#include <gtest/gtest.h>

#include "platform/sim/virtual_event_loop.h"
#include "ui/main_window.h"

namespace zavik::ui {
namespace {

TEST(Controls, ModeRadioButtonsExcludeEachOther) {
  platform::sim::VirtualEventLoop loop;
  MainWindow m(loop);
  m.rb_pptp.click();
  m.rb_lp2p.click();
  EXPECT_FALSE(m.rb_pptp.checked());
  EXPECT_TRUE(m.rb_lp2p.checked());
  // setChecked unchecks the other modes just as a click does.
  m.rb_mod4.setChecked(true);
  EXPECT_FALSE(m.rb_lp2p.checked());
}

TEST(Controls, UserActionsRunHandlersProgrammaticChangesDoNot) {
  int changes = 0, clicks = 0;
  ComboBox box("box", {"a", "b"});
  box.onChange = [&] { ++changes; };
  // setItemIndex is a change made in code, so onChange stays at zero.
  box.setItemIndex(1);
  EXPECT_EQ(changes, 0);
  box.select(0);
  EXPECT_EQ(changes, 1);
  box.setItemIndex(5);  // out of range selects nothing
  EXPECT_EQ(box.itemIndex(), -1);
  EXPECT_EQ(box.text(), "");

  TabSheet a("a"), b("b");
  PageControl pages("pages", {&a, &b});
  pages.onChange = [&] { ++changes; };
  // A change made in code. After this, only selectPage(0) counts, so changes reaches 2: one from
  // the combo box and one from the pages.
  pages.setActivePage(1);
  pages.selectPage(1);  // already shown
  pages.selectPage(0);
  EXPECT_EQ(changes, 2);

  Button button("button");
  button.onClick = [&] { ++clicks; };
  // A disabled button ignores clicks, so only the second click counts.
  button.setEnabled(false);
  button.click();
  button.setEnabled(true);
  button.click();
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace zavik::ui
