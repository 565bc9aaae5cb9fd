#pragma once
// The web view host (zavik-webview): the process that runs the web engine for
// the client's web panels, so that the engine's code and memory stay out of
// the client. Each panel of the client has a view here, an offscreen window
// of the panel's size with a ServiceWebPage (http and https only). The host
// sends a view's picture whenever it has changed, a finished load with its
// address and charset, the cursor shape and its refusals for the client's
// log; it takes the panel's size, addresses to load, the user's mouse, wheel
// and key input, and the browser-cache requests of the line change.
//
// It ends when the client's end of the connection closes. Messages about a
// view it does not have, and messages only a host would send, are dropped.
#include <QImage>
#include <QLocalSocket>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>

#include "gui/qt/web_protocol.h"
#include "platform/log.h"

class QWebEngineView;

namespace zavik::gui {

class WebHost : public QObject {
 public:
  // Serves the client at the other end of the connected stream socket fd;
  // the engine's profile keeps its storage and HTTP cache in these folders.
  WebHost(int fd, const QString& storage, const QString& cache);
  ~WebHost() override;

  bool connected() const { return socket_.state() == QLocalSocket::ConnectedState; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct View;
  void readSome();
  void handle(const web::Message& m);
  void open(const web::Message& m);
  void input(View& view, const web::Message& m);
  void focus(View& view, bool in);
  // The view needs a new picture: pictures are taken delayMs from now.
  void changed(View& view, int delayMs);
  void sendFrames();
  void sendCursors();
  void send(const web::Message& m);

  QLocalSocket socket_;
  web::Reader reader_;
  std::map<std::uint32_t, std::unique_ptr<View>> views_;
  QTimer frames_;
  QTimer cursors_;  // a look at the pointer's shape after input
  bool grabbing_ = false;
  std::unique_ptr<platform::Log> log_;
};

}  // namespace zavik::gui
