#pragma once
// The client's end of its web view host (zavik-webview, see web_host.h): the
// host runs the web engine in a process of its own, so the engine's code
// and memory stay out of the client; the client's web panels show the
// pictures it sends (RemoteWebView).
//
// The host is started with the first view and serves every view of the
// client. A host that ends (crashed, killed) is logged; its views go blank
// and the next address a view is asked to load starts it again, at most
// kMaxStarts times in a client's life. Nothing here waits for the host:
// messages are queued on the connection and answers come as events. The
// host's messages are read as untrusted: one that does not read ends it.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>

#include "gui/qt/web_protocol.h"
#include "platform/log.h"

class QLocalSocket;
class QProcess;

namespace zavik::gui {

class RemoteWebView;

class WebHostClient : public QObject {
 public:
  static constexpr int kMaxStarts = 4;

  // The one host of this client (made at first use, gone with the
  // application object).
  static WebHostClient& instance();
  // Where the host's profile keeps its storage and its HTTP cache.
  static QString storageFolder();
  static QString cacheFolder();
  // The host program: $ZAVIK_WEBVIEW_PROGRAM, else zavik-webview beside the
  // client's own program, else the installed one.
  static QString program();

  // Where the host's log lines and its ends are written (may stay null).
  void setLog(platform::Log* log) { log_ = log; }
  // A browser-cache request; dropped when no host runs (none holds a session).
  void request(web::Kind kind);

  // For the views.
  std::uint32_t attach(RemoteWebView* view);
  void detach(std::uint32_t id);
  void send(const web::Message& message);
  bool running() const;
  // Starts the host when it is not running and may start again; whether it runs.
  bool ensureRunning();
  // The host's process id, 0 when none runs (tests).
  qint64 processId() const;

 private:
  WebHostClient();
  ~WebHostClient() override;
  bool start();
  void readSome();
  void ended(const QString& why);
  void logLine(platform::LogLevel level, const std::string& text);

  QProcess* process_ = nullptr;
  QLocalSocket* socket_ = nullptr;
  web::Reader reader_;
  std::map<std::uint32_t, QPointer<RemoteWebView>> views_;
  std::uint32_t nextId_ = 1;
  int starts_ = 0;
  bool live_ = false;  // started and not yet seen to end
  platform::Log* log_ = nullptr;
};

// A web panel's page as the host draws it, with the user's input sent back.
class RemoteWebView : public QWidget {
 public:
  explicit RemoteWebView(QWidget* parent = nullptr);
  ~RemoteWebView() override;

  void load(const QUrl& url);
  // The address of the last finished load (empty before one).
  QUrl url() const { return url_; }
  // The last picture the host sent (null before one, and after the host ended).
  const QImage& picture() const { return picture_; }
  std::uint32_t id() const { return id_; }
  // Each finished load: whether it loaded, the address (percent-encoded)
  // and the page's charset.
  std::function<void(bool ok, const QString& url, const QString& charset)> onLoaded;

  // From the host's end.
  void hostStarted();
  void hostEnded();
  void received(const web::Message& message);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Tab and Shift+Tab move within the page, as in a browser.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void sendMouse(QMouseEvent* event);
  void sendKey(QKeyEvent* event);
  web::Message message(web::Kind kind) const;

  std::uint32_t id_ = 0;
  QImage picture_;
  QUrl asked_;
  QUrl url_;
};

}  // namespace zavik::gui
