// The tour's check of the compositor's pictures: a window is on screen when
// enough of the screen differs from the empty desktop, and the notice must
// show in its colour inside the window at its lower right.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <optional>

#include "gui/qt/compositor_shot.h"

namespace zavik::gui::testing {
namespace {

const QColor kNotice(255, 255, 225);

// A patterned desktop, as a shell's background is.
QImage desktop() {
  QImage image(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(120 + (x + y) % 7, 118, 115));
  return image;
}

QImage with(const std::optional<QRect>& window, const std::optional<QRect>& notice) {
  QImage image = desktop();
  QPainter p(&image);
  if (window) p.fillRect(*window, QColor(240, 240, 240));
  if (notice) p.fillRect(*notice, kNotice);
  return image;
}

TEST(CompositorShotTest, AWindowAndItsNoticeAreFoundWhereTheyShow) {
  const QRect window(100, 60, 260, 200);  // 43% of the screen
  struct Row {
    const char* name;
    QImage shot;
    bool noticeExpected;
    const char* problem;  // "" when the shot passes
  };
  const Row rows[] = {
      {"the empty desktop", desktop(), false, "shows no window"},
      {"a minimised window's notice alone", with(std::nullopt, QRect(300, 250, 60, 30)), true, "shows no window"},
      {"the window", with(window, std::nullopt), false, ""},
      {"the window, no notice where one shows", with(window, std::nullopt), true, "notice is not on screen"},
      {"the notice inside at the lower right", with(window, QRect(280, 210, 70, 40)), true, ""},
      {"the notice inside at the upper left", with(window, QRect(110, 70, 70, 40)), true, "not at the window's lower right"},
      {"the notice at the screen's corner", with(window, QRect(0, 0, 70, 40)), true, "not at the window's lower right"},
      {"a picture of another size", with(window, std::nullopt).scaled(200, 150), false, "shows no window"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto found =
        CompositorShots::compare(desktop(), row.shot, row.noticeExpected ? std::optional(kNotice) : std::nullopt);
    const QString problem = CompositorShots::problem(found, 0.15, row.noticeExpected);
    if (*row.problem == '\0')
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    else
      EXPECT_TRUE(problem.contains(QString::fromLatin1(row.problem))) << problem.toStdString();
  }
  const auto found = CompositorShots::compare(desktop(), with(window, QRect(280, 210, 70, 40)), kNotice);
  EXPECT_EQ(found.changed, window);
  EXPECT_EQ(found.notice, QRect(280, 210, 70, 40));
  EXPECT_NEAR(found.changedShare, 260.0 * 200 / (400 * 300), 1e-9);
}

TEST(CompositorShotTest, AFailingOrMissingScreenshotCommandIsReported) {
  QTemporaryDir dir;
  QString error;
  EXPECT_TRUE(CompositorShots(QStringLiteral("false"), QDir(dir.path())).take("a.png", &error).isNull());
  EXPECT_TRUE(error.contains(QStringLiteral("command failed"))) << error.toStdString();
  error.clear();
  // The command succeeds but writes no picture.
  EXPECT_TRUE(CompositorShots(QStringLiteral("true"), QDir(dir.path())).take("b.png", &error).isNull());
  EXPECT_TRUE(error.contains(QStringLiteral("cannot be read"))) << error.toStdString();
  // One that writes the picture.
  error.clear();
  desktop().save(dir.filePath(QStringLiteral("source.png")));
  const QImage taken =
      CompositorShots(QStringLiteral("cp ") + dir.filePath(QStringLiteral("source.png")), QDir(dir.path()))
          .take("c.png", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(taken.size(), QSize(400, 300));
}

}  // namespace
}  // namespace zavik::gui::testing
