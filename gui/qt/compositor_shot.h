#pragma once
// Pictures of the whole screen as the compositor shows it, for the tour
// under a real Wayland compositor, where a client cannot read the screen:
// a command of the run (ZAVIK_SCREENSHOT_COMPOSITOR, e.g. one that calls
// weston-screenshooter) writes the picture to the file it is given. Compared
// with the empty desktop's picture, a shot tells whether the client's window
// is really on screen, and whether a notice in its colour shows inside it.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

namespace zavik::gui {

class CompositorShots {
 public:
  CompositorShots(QString command, QDir dir) : command_(std::move(command)), dir_(std::move(dir)) {}

  // Runs the command for dir/name (bounded in time) and reads the picture;
  // a null image and the reason when there is none.
  QImage take(const QString& name, QString* error) const;

  // Where the shot differs from the empty desktop (the window with its
  // frame), and where the notice colour is, if asked for.
  struct Findings {
    QRect changed;
    double changedShare = 0;  // of the whole screen
    QRect notice;
    int noticePixels = 0;
  };
  static Findings compare(const QImage& desktop, const QImage& shot, std::optional<QColor> notice);
  // Why the shot does not show a window (covering at least minShare of the
  // screen) with the notice inside it at its lower right, or "" when it does.
  static QString problem(const Findings& found, double minShare, bool noticeExpected);

 private:
  QString command_;
  QDir dir_;
};

}  // namespace zavik::gui
