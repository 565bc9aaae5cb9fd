// zavik-webview: the client's web view host (see web_host.h). The client
// starts it with its end of a stream socket as file descriptor 3:
//
//   zavik-webview --storage <folder> --cache <folder> [--scale <factor>]
//
// It draws offscreen at the client's scale and ends with the client: when
// the connection closes, or when the client itself ends.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <string>

#include "gui/qt/web_host.h"

int main(int argc, char** argv) {
  constexpr int kConnectionFd = 3;
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return 0;  // the client ended before the line above
  QString storage, cache;
  QByteArray scale;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--storage") == 0) storage = QString::fromLocal8Bit(argv[i + 1]);
    else if (std::strcmp(argv[i], "--cache") == 0) cache = QString::fromLocal8Bit(argv[i + 1]);
    else if (std::strcmp(argv[i], "--scale") == 0) scale = argv[i + 1];
  }
  if (storage.isEmpty() || cache.isEmpty()) {
    std::fprintf(stderr, "usage: zavik-webview --storage <folder> --cache <folder> [--scale <factor>] "
                         "(started by zavik-client, its connection as descriptor 3)\n");
    return 2;
  }
  // The pages are drawn into pictures for the client's window, never onto
  // a display of their own.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!scale.isEmpty() && scale != "1") qputenv("QT_SCALE_FACTOR", scale);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  // Its views are windows of its own; the last one closing is not its end.
  QApplication::setQuitOnLastWindowClosed(false);
  zavik::gui::WebHost host(kConnectionFd, storage, cache);
  if (!host.connected()) {
    std::fprintf(stderr, "zavik-webview: descriptor %d is not a connection from the client\n", kConnectionFd);
    return 2;
  }
  return QApplication::exec();
}
