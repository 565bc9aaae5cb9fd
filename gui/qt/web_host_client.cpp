/*
 * Implements the client's side of the web view host. One WebHostClient, made on first use and
 * owned by the application object, starts the host program with one end of a socket pair as its
 * descriptor 3, and sends and reads messages on the other end. Each RemoteWebView attaches to get
 * an id, sends its size, mouse, wheel, key and focus input as messages, and paints the last frame
 * the host sent for it. Whenever a host starts, every attached view opens itself there and loads
 * its asked address again. When the host ends, the views go blank and a later load starts a new
 * host.
 */
#include "gui/qt/web_host_client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QWheelEvent>
#include <cstring>

#ifndef ZAVIK_LIBEXEC_DIR
#define ZAVIK_LIBEXEC_DIR "/usr/libexec/zavik"
#endif

namespace zavik::gui {

namespace {

// Input the host has not read yet beyond this is dropped (a host that
// stops reading must not make the client hold ever more).
constexpr qint64 kMaxUnsentInput = 8 * 1024 * 1024;

// Set by instance() and cleared first thing in the destructor, so views destroyed after the client
// skip detach().
WebHostClient* theInstance = nullptr;

}  // namespace

WebHostClient& WebHostClient::instance() {
  if (!theInstance) theInstance = new WebHostClient();
  return *theInstance;
}

WebHostClient::WebHostClient() : QObject(QCoreApplication::instance()) {}

WebHostClient::~WebHostClient() {
  theInstance = nullptr;
  // Closing the connection ends the host; it is given a moment to do so.
  if (socket_) socket_->abort();
  if (process_ && process_->state() != QProcess::NotRunning) {
    // Disconnected first, so the finished handler cannot call ended() while this object is being
    // destroyed.
    process_->disconnect(this);
    // Aborting the socket closes the host's connection, which makes the host quit. It gets two
    // seconds to do so, and one more second after it has been killed.
    if (!process_->waitForFinished(2000)) {
      process_->kill();
      process_->waitForFinished(1000);
    }
  }
}

QString WebHostClient::storageFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/webview");
}

QString WebHostClient::cacheFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/webview");
}

QString WebHostClient::program() {
  // The program is chosen in this order: the environment variable, then zavik-webview beside the
  // application, then the libexec folder.
  const QString chosen = qEnvironmentVariable("ZAVIK_WEBVIEW_PROGRAM");
  if (!chosen.isEmpty()) return chosen;
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/zavik-webview");
  if (QFileInfo(beside).isExecutable()) return beside;
  return QStringLiteral(ZAVIK_LIBEXEC_DIR "/zavik-webview");
}

bool WebHostClient::running() const { return socket_ && socket_->state() == QLocalSocket::ConnectedState; }

qint64 WebHostClient::processId() const { return running() && process_ ? process_->processId() : 0; }

void WebHostClient::logLine(platform::LogLevel level, const std::string& text) {
  if (log_) log_->write(level, "web", text);
}

bool WebHostClient::ensureRunning() {
  if (running()) return true;
  // Once starts_ reaches kMaxStarts, no start is attempted again, not even after a crash.
  if (starts_ >= kMaxStarts) return false;
  return start();
}

bool WebHostClient::start() {
  // Counted before anything can fail, so failed attempts use up starts too.
  ++starts_;
  int ends[2];
  // SOCK_CLOEXEC keeps both ends out of any program started later, unless the child modifier below
  // clears the flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    logLine(platform::LogLevel::Error, std::string("cannot make the web view host's connection: ") + std::strerror(errno));
    return false;
  }
  const int hostEnd = ends[1];
  delete process_;
  delete socket_;
  // A fresh reader, so bytes left over from a previous host's stream are not read as the start of
  // this host's stream.
  reader_ = web::Reader();
  process_ = new QProcess(this);
  process_->setProcessChannelMode(QProcess::ForwardedChannels);
  process_->setInputChannelMode(QProcess::ForwardedInputChannel);
  // Runs in the child between fork and exec. dup2 gives descriptor 3 a copy without close-on-exec.
  // When hostEnd already is 3, dup2 would change nothing and leave the flag set, so the flag is
  // cleared instead.
  process_->setChildProcessModifier([hostEnd] {
    // The host's end of the connection is its descriptor 3.
    if (hostEnd == 3)
      fcntl(3, F_SETFD, 0);
    else
      dup2(hostEnd, 3);
  });
  const qreal scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  process_->start(program(), {QStringLiteral("--storage"), storageFolder(), QStringLiteral("--cache"), cacheFolder(),
                              QStringLiteral("--scale"), QString::number(scale)});
  // The child holds its own copy by now, so the parent closes its copy. The host's end is then
  // held only by the host, and its exit closes the connection.
  close(hostEnd);
  if (!process_->waitForStarted(5000)) {
    logLine(platform::LogLevel::Error,
            "cannot start the web view host " + program().toStdString() + ": " + process_->errorString().toStdString());
    // On a failed start the client's end is closed as well, and no socket is made.
    close(ends[0]);
    return false;
  }
  socket_ = new QLocalSocket(this);
  socket_->setSocketDescriptor(ends[0]);
  connect(socket_, &QLocalSocket::readyRead, this, [this] { readSome(); });
  QProcess* process = process_;
  connect(process_, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
    // A finished signal from a process that start() has since replaced is ignored.
    if (process != process_) return;
    ended(status == QProcess::CrashExit ? QStringLiteral("ended by a signal") : QStringLiteral("ended with status %1").arg(code));
  });
  // live_ lets ended() act only once per start, whichever of the read error or the process exit
  // reports it first.
  live_ = true;
  logLine(platform::LogLevel::Info, "web view host started (pid " + std::to_string(process_->processId()) + ")");
  // Views attached before the host ran, or that outlived an earlier host, are opened in this host
  // now.
  for (auto& [id, view] : views_)
    if (view) view->hostStarted();
  return true;
}

void WebHostClient::ended(const QString& why) {
  if (!live_) return;
  live_ = false;
  logLine(platform::LogLevel::Warning, "the web view host " + why.toStdString() + "; its pages are blank until the next load");
  if (socket_) socket_->abort();
  for (auto& [id, view] : views_)
    if (view) view->hostEnded();
}

void WebHostClient::readSome() {
  reader_.append(socket_->readAll());
  while (auto m = reader_.next()) {
    if (m->kind == web::Kind::LogLine) {
      // The level comes from another process: values outside the range of LogLevel are dropped
      // rather than cast.
      if (m->type >= 0 && m->type <= static_cast<int>(platform::LogLevel::Error))
        if (log_) log_->write(static_cast<platform::LogLevel>(m->type), m->text.toStdString(), m->text2.toStdString());
      continue;
    }
    // Only frames, finished loads and cursor shapes go to views. Other kinds are dropped, as are
    // messages for a view that has already detached.
    if (m->kind != web::Kind::Frame && m->kind != web::Kind::Loaded && m->kind != web::Kind::Cursor) continue;
    const auto found = views_.find(m->view);
    if (found != views_.end() && found->second) found->second->received(*m);
  }
  if (reader_.broken()) {
    // A stream that no longer reads cannot be resynchronised, so the host is stopped and the views
    // go blank.
    process_->kill();
    ended(QStringLiteral("sent a message that does not read and was stopped"));
  }
}

void WebHostClient::send(const web::Message& message) {
  if (!running()) return;
  // Mouse and wheel messages are dropped while more than 8 MiB still waits to be written. Keys,
  // focus changes, loads, resizes, opens and closes are always queued.
  const bool input = message.kind == web::Kind::Mouse || message.kind == web::Kind::Wheel;
  if (input && socket_->bytesToWrite() > kMaxUnsentInput) return;
  socket_->write(web::encode(message));
}

void WebHostClient::request(web::Kind kind) {
  web::Message m;
  m.kind = kind;
  send(m);
}

std::uint32_t WebHostClient::attach(RemoteWebView* view) {
  const std::uint32_t id = nextId_++;
  views_[id] = view;
  return id;
}

void WebHostClient::detach(std::uint32_t id) {
  // An id that is not attached, or is detached a second time, sends nothing.
  if (views_.erase(id) == 0) return;
  web::Message close;
  close.kind = web::Kind::Close;
  close.view = id;
  send(close);
}

RemoteWebView::RemoteWebView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // paintEvent fills every pixel itself, starting with white, so Qt does not need to clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  WebHostClient& host = WebHostClient::instance();
  id_ = host.attach(this);
  // If the host is not running, a successful start calls hostStarted() for every attached view,
  // this one included.
  if (host.running())
    hostStarted();
  else
    host.ensureRunning();  // opens this view once it runs
}

RemoteWebView::~RemoteWebView() {
  if (theInstance) theInstance->detach(id_);
}

web::Message RemoteWebView::message(web::Kind kind) const {
  web::Message m;
  m.kind = kind;
  m.view = id_;
  return m;
}

void RemoteWebView::hostStarted() {
  web::Message open = message(web::Kind::Open);
  // Sides are clamped to kMaxSide, the same bound the host applies to the pictures it sends.
  open.width = std::min(width(), web::kMaxSide);
  open.height = std::min(height(), web::kMaxSide);
  WebHostClient::instance().send(open);
  // After a restart this reloads the last asked address, so the page comes back.
  if (!asked_.isEmpty()) {
    web::Message load = message(web::Kind::Load);
    load.text = asked_.toEncoded();
    WebHostClient::instance().send(load);
  }
}

void RemoteWebView::hostEnded() {
  // With no picture, paintEvent shows plain white until the next frame arrives.
  picture_ = QImage();
  unsetCursor();
  update();
}

void RemoteWebView::load(const QUrl& url) {
  // The address is kept so that any later host start loads it again.
  asked_ = url;
  WebHostClient& host = WebHostClient::instance();
  if (!host.running()) {
    host.ensureRunning();  // a start opens this view and loads the address
    return;
  }
  web::Message m = message(web::Kind::Load);
  m.text = url.toEncoded();
  host.send(m);
}

void RemoteWebView::received(const web::Message& m) {
  switch (m.kind) {
    case web::Kind::Frame: {
      // The reader checked that the bytes are width x height 32-bit pixels,
      // which is a QImage's own layout for them (rows need no padding).
      QImage picture(m.width, m.height, QImage::Format_ARGB32_Premultiplied);
      std::memcpy(picture.bits(), m.pixels.constData(), static_cast<std::size_t>(m.pixels.size()));
      // The ratio tells drawImage how many picture pixels make one widget unit. At 2.0, a
      // 1600x1200 picture fills an 800x600 widget.
      picture.setDevicePixelRatio(devicePixelRatioF());
      picture_ = std::move(picture);
      update();
      return;
    }
    case web::Kind::Loaded:
      // onLoaded gets the address still percent-encoded, together with the page's declared
      // charset, which says how to read the escapes.
      url_ = QUrl::fromEncoded(m.text);
      if (onLoaded) onLoaded(m.flag, QString::fromUtf8(m.text), QString::fromUtf8(m.text2));
      return;
    case web::Kind::Cursor:
      // The shape comes from another process, so it is checked against Qt's cursor range before
      // the cast.
      if (m.type >= 0 && m.type <= Qt::LastCursor) setCursor(static_cast<Qt::CursorShape>(m.type));
      return;
    default:
      return;
  }
}

void RemoteWebView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);  // what a page shows before it has drawn
  if (!picture_.isNull()) painter.drawImage(QPointF(0, 0), picture_);
}

void RemoteWebView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  web::Message m = message(web::Kind::Resize);
  m.width = std::min(width(), web::kMaxSide);
  m.height = std::min(height(), web::kMaxSide);
  WebHostClient::instance().send(m);
}

void RemoteWebView::sendMouse(QMouseEvent* event) {
  web::Message m = message(web::Kind::Mouse);
  m.type = event->type();
  // Widget coordinates serve as they are, because the host's view is opened and resized to this
  // widget's size.
  const QPoint at = event->position().toPoint();
  m.x = at.x();
  m.y = at.y();
  m.button = event->button();
  m.buttons = event->buttons().toInt();
  m.modifiers = event->modifiers().toInt();
  WebHostClient::instance().send(m);
  event->accept();
}

void RemoteWebView::mousePressEvent(QMouseEvent* event) {
  // A click takes the focus, so the focus message reaches the host before the press does.
  setFocus(Qt::MouseFocusReason);
  sendMouse(event);
}
void RemoteWebView::mouseReleaseEvent(QMouseEvent* event) { sendMouse(event); }
void RemoteWebView::mouseDoubleClickEvent(QMouseEvent* event) { sendMouse(event); }
void RemoteWebView::mouseMoveEvent(QMouseEvent* event) { sendMouse(event); }

void RemoteWebView::wheelEvent(QWheelEvent* event) {
  web::Message m = message(web::Kind::Wheel);
  const QPoint at = event->position().toPoint();
  m.x = at.x();
  m.y = at.y();
  m.deltaX = event->angleDelta().x();
  m.deltaY = event->angleDelta().y();
  m.buttons = event->buttons().toInt();
  m.modifiers = event->modifiers().toInt();
  WebHostClient::instance().send(m);
  event->accept();
}

void RemoteWebView::sendKey(QKeyEvent* event) {
  web::Message m = message(web::Kind::Key);
  m.type = event->type();
  m.key = event->key();
  m.modifiers = event->modifiers().toInt();
  m.flag = event->isAutoRepeat();
  m.text = event->text().toUtf8();
  WebHostClient::instance().send(m);
  event->accept();
}

void RemoteWebView::keyPressEvent(QKeyEvent* event) { sendKey(event); }
void RemoteWebView::keyReleaseEvent(QKeyEvent* event) { sendKey(event); }

void RemoteWebView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The host moves the focus into the page. Keys focus the page there as well, even if this
  // message was lost.
  web::Message m = message(web::Kind::Focus);
  m.flag = true;
  WebHostClient::instance().send(m);
}

void RemoteWebView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  WebHostClient::instance().send(message(web::Kind::Focus));
}

}  // namespace zavik::gui
