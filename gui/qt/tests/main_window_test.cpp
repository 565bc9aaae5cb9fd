// The login through the real dialog widgets, the main window it leads to,
// the line tree's header and painting, and what the window looks like.
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSet>

#include "gui/qt/line_tree_view.h"
#include "gui/qt/speed_test_view.h"
#include "gui_client.h"

namespace zavik::gui::testing {
namespace {

using MainWindowTest = GuiClient;

TEST_F(MainWindowTest, LoginThroughTheDialogReachesTheMainWindowWithAreasAndLines) {
  bool dialogSeen = false;
  user = [&](LoginView& view) {
    dialogSeen = view.isVisible();
    typeAndLogin(view, "demo", "demo123");
  };
  ASSERT_TRUE(frontend->start());
  EXPECT_TRUE(dialogSeen);
  ASSERT_TRUE(QTest::qWaitFor([this] { return main().vt1.rowCount() > 0; }, 10000));

  // The service received what was typed.
  auto posts = service.requestsTo("/sysadmin/useradmin/userchecknodra28.php");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].field("UserID"), "demo");
  EXPECT_EQ(posts[0].field("Upassword"), "demo123");

  MainWindowView& view = mainView();
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Zavik网游加速器 v2.8"));
  auto* areas = child<QComboBox>(&view, "AreaTxt2");
  ASSERT_EQ(areas->count(), 3);
  EXPECT_EQ(areas->itemText(0), QString::fromUtf8("华东电信"));
  EXPECT_EQ(areas->currentIndex(), 0);
  auto* lines = child<QComboBox>(&view, "IPAddrTxt");
  EXPECT_EQ(lines->currentText(), QString::fromStdString(main().IPAddrTxt.text()));
  EXPECT_FALSE(lines->currentText().isEmpty());

  // The tree lists the area's lines, in the model's order, under its titles.
  LineTreeModel* rows = view.lineTree()->lineModel();
  ASSERT_EQ(rows->rowCount(), static_cast<int>(main().vt1.rowCount()));
  for (int r = 0; r < rows->rowCount(); ++r)
    EXPECT_EQ(rows->index(r, 0).data().toString(), QString::fromStdString(main().vt1.recordAt(r).name));
  EXPECT_EQ(rows->index(0, 1).data().toString(), QStringLiteral("NA"));
  const char* titles[] = {"线路名称", "延时(ms)", "在线率", "模式二"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(rows->headerData(c, Qt::Horizontal, Qt::DisplayRole), QString::fromUtf8(titles[c]));

  EXPECT_TRUE(child<QLabel>(&view, "userlabel")->text().startsWith(QString::fromUtf8("用户名：demo  ")));
  EXPECT_EQ(child<QLabel>(&view, "statuslabel")->text(), QString::fromUtf8("未连接"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowTest, HeaderClickTogglesTheSortAndItsMark) {
  loginAsDemo();
  LineTreeView* tree = mainView().lineTree();
  QHeaderView* header = tree->header();
  // At start: sorted by delay (column 1), ascending, and the mark shows it.
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  auto clickHeader = [&](int column) {
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  auto names = [&] {
    QStringList shown;
    for (int r = 0; r < tree->lineModel()->rowCount(); ++r) shown << tree->lineModel()->index(r, 0).data().toString();
    return shown;
  };
  ASSERT_GE(tree->lineModel()->rowCount(), 3);

  // Another column: it becomes the sort column and the direction toggles.
  clickHeader(0);
  EXPECT_EQ(main().vt1.sortColumn(), 0);
  EXPECT_EQ(main().vt1.sortDirection(), ui::SortDirection::Descending);
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  const Qt::SortOrder descendingMark = header->sortIndicatorOrder();
  QStringList expected = names();
  std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return a.toStdString() > b.toStdString(); });
  EXPECT_EQ(names(), expected);

  clickHeader(0);
  EXPECT_EQ(main().vt1.sortDirection(), ui::SortDirection::Ascending);
  EXPECT_NE(header->sortIndicatorOrder(), descendingMark);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(names(), expected);
}

TEST_F(MainWindowTest, ColumnsFollowTheUsersResizeAndDragIntoTheModel) {
  loginAsDemo();
  QHeaderView* header = mainView().lineTree()->header();
  const int widths[] = {170, 80, 70, 60};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(header->sectionSize(c), widths[c]);
  header->resizeSection(2, 120);  // as a drag of the section's edge does
  EXPECT_EQ(main().vt1.column(2).width, 120);
  header->moveSection(3, 0);  // the mode-2 column dragged to the front
  EXPECT_EQ(main().vt1.column(3).position, 0);
  EXPECT_EQ(main().vt1.column(0).position, 1);
}

TEST_F(MainWindowTest, MainWindowGrabShowsTheListWithRowColours) {
  loginAsDemo();
  // A measured delay of 210 ms paints its row light green.
  main().vt1.update(main().vt1.handleAt(0), [](ui::ps& row) { row.delay = "210"; });
  MainWindowView& view = mainView();
  const QImage shot = view.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  QSet<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 3)
    for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 50) << "the window looks blank";

  LineTreeView* tree = view.lineTree();
  const QRect cell = tree->visualRect(tree->lineModel()->index(0, 2));
  const QPoint inShot = tree->viewport()->mapTo(&view, QPoint(cell.right() - 3, cell.center().y()));
  EXPECT_EQ(QColor(shot.pixel(inShot)), QColor(200, 255, 150));
  const QRect other = tree->visualRect(tree->lineModel()->index(1, 2));
  const QPoint unpainted = tree->viewport()->mapTo(&view, QPoint(other.right() - 3, other.center().y()));
  EXPECT_NE(QColor(shot.pixel(unpainted)), QColor(200, 255, 150));
}

TEST_F(MainWindowTest, SingleTestOpensTheSpeedTestWindowBesideTheMainWindow) {
  loginAsDemo();
  MainWindowView& view = mainView();
  view.move(200, 100);  // as the user drags it
  EXPECT_EQ(main().left(), 200);
  EXPECT_EQ(main().top(), 100);
  icmp.setDefault(platform::sim::SimIcmpEcho::Outcome::reply(37));

  QTest::mouseClick(child<QPushButton>(&view, "cesu"), Qt::LeftButton);
  SpeedTestView* window = frontend->speedTestView();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->pos(), QPoint(500, 120));
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("速度测试"));
  ASSERT_EQ(window->list()->count(), 7);
  EXPECT_EQ(window->list()->item(6)->text(), QString::fromStdString(main().IPAddrTxt.text()) + ":  time=37 ms");

  // Its close box hides it; the next test shows it again, and its own
  // button tests once more on a cleared list.
  window->close();
  EXPECT_FALSE(window->isVisible());
  QTest::mouseClick(child<QPushButton>(&view, "cesu"), Qt::LeftButton);
  EXPECT_TRUE(window->isVisible());
  QTest::mouseClick(child<QPushButton>(window, "Button1"), Qt::LeftButton);
  EXPECT_EQ(window->list()->count(), 7);
  EXPECT_EQ(icmp.requests().size(), 21u);
}

}  // namespace
}  // namespace zavik::gui::testing
