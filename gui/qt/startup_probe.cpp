#include "gui/qt/startup_probe.h"

#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace zavik::gui {
namespace {

// Removes itself at the first paint of a top-level widget and reports once
// that paint has reached the window (the flush follows the paint events of
// the same round, before queued calls run).
class FirstPaintProbe : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow())
      return false;
    QCoreApplication::instance()->removeEventFilter(this);
    const QByteArray name = watched->objectName().toUtf8();
    QTimer::singleShot(0, this, [this, name] {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      std::fprintf(stderr, "startup: first window painted %s %lld.%09ld\n", name.isEmpty() ? "-" : name.constData(),
                   static_cast<long long>(now.tv_sec), now.tv_nsec);
      std::fflush(stderr);
      deleteLater();
    });
    return false;
  }
};

}  // namespace

void installStartupProbe() {
  if (qEnvironmentVariableIsEmpty("ZAVIK_STARTUP_PROBE")) return;
  QCoreApplication::instance()->installEventFilter(new FirstPaintProbe(QCoreApplication::instance()));
}

}  // namespace zavik::gui
