/*
 * Takes pictures of the screen through an outside shell command and judges them against a picture
 * of the empty desktop. take runs the command with the target file as its only argument, waits for
 * it and loads the file as RGB32. compare walks both pictures pixel by pixel. It collects the
 * bounding box and share of the pixels that differ, and the box and count of pixels in an exact
 * notice colour. problem turns those findings into a reason, or an empty string when the window
 * and notice look right.
 */
#include "gui/qt/compositor_shot.h"

#include <QProcess>

namespace zavik::gui {

QImage CompositorShots::take(const QString& name, QString* error) const {
  const QString file = dir_.filePath(name);
  // Deleting the old file first means a command that writes nothing leaves no earlier picture to
  // be read as this shot.
  QFile::remove(file);
  QProcess run;
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  // The file goes in as positional $1, with "sh" filling $0, so the quoted "$1" appended to the
  // command passes the path as one word whatever characters it holds.
  run.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command_ + QStringLiteral(" \"$1\""),
                                        QStringLiteral("sh"), file});
  // A command that is still running after 20 s, crashed, or exited nonzero is a failure; kill and
  // the short wait stop one that timed out.
  if (!run.waitForFinished(20000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
    run.kill();
    run.waitForFinished(2000);
    *error = QStringLiteral("the compositor's screenshot command failed for %1").arg(name);
    return {};
  }
  QImage image(file);
  // A null image still goes through the conversion below and stays null, so the caller gets a null
  // result together with the error.
  if (image.isNull()) *error = QStringLiteral("the compositor's screenshot %1 cannot be read").arg(name);
  return image.convertToFormat(QImage::Format_RGB32);
}

CompositorShots::Findings CompositorShots::compare(const QImage& desktop, const QImage& shot,
                                                   std::optional<QColor> notice) {
  Findings found;
  // A missing shot or different sizes give empty findings with changedShare 0, which problem
  // reports as no window.
  if (shot.isNull() || desktop.size() != shot.size()) return found;
  const QImage a = desktop.convertToFormat(QImage::Format_RGB32);
  const QImage b = shot.convertToFormat(QImage::Format_RGB32);
  // Only the RGB bits take part; the top byte is masked off on both sides.
  const QRgb mark = notice ? notice->rgb() & 0xffffff : 0;
  qint64 changed = 0;
  for (int y = 0; y < b.height(); ++y) {
    const auto* was = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* now = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < b.width(); ++x) {
      if ((was[x] & 0xffffff) != (now[x] & 0xffffff)) {
        ++changed;
        // Uniting 1×1 rects grows a bounding box: differences at (10,5) and (30,20) give
        // QRect(10,5,21,16).
        found.changed |= QRect(x, y, 1, 1);
      }
      if (notice && (now[x] & 0xffffff) == mark) {
        ++found.noticePixels;
        found.notice |= QRect(x, y, 1, 1);
      }
    }
  }
  // For example, 200,000 changed pixels on 1920×1080 (2,073,600) give a share of about 0.096.
  found.changedShare = double(changed) / (double(b.width()) * b.height());
  return found;
}

QString CompositorShots::problem(const Findings& found, double minShare, bool noticeExpected) {
  if (found.changedShare < minShare)
    return QStringLiteral("the screen shows no window (%1% of it differs from the empty desktop)")
        .arg(found.changedShare * 100, 0, 'f', 1);
  if (!noticeExpected) return {};
  // Fewer than 500 pixels of the notice colour count as no notice at all.
  if (found.noticePixels < 500) return QStringLiteral("the notice is not on screen");
  if (!found.changed.contains(found.notice)) return QStringLiteral("the notice is outside the window");
  // Lower right here means the notice box's centre lies neither left of nor above the centre of
  // the changed box.
  if (found.notice.center().x() < found.changed.center().x() || found.notice.center().y() < found.changed.center().y())
    return QStringLiteral("the notice is not at the window's lower right");
  return {};
}

}  // namespace zavik::gui
