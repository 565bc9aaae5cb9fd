#include "gui/qt/web_host.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QVariant>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWindow>
#include <functional>

#include "gui/qt/service_web_page.h"

namespace zavik::gui {

namespace {

// A picture is taken this long after a view first repainted, so a burst of
// repaints makes one picture (an animation: at most 25 a second).
constexpr int kFrameDelayMs = 40;
constexpr int kCursorDelayMs = 150;

// Lines for the client's log go over the connection.
class ClientLog : public platform::Log {
 public:
  explicit ClientLog(std::function<void(const web::Message&)> send) : send_(std::move(send)) {}
  void write(platform::LogLevel level, std::string_view subsystem, std::string_view text) override {
    web::Message m;
    m.kind = web::Kind::LogLine;
    m.type = static_cast<std::int32_t>(level);
    m.text = QByteArray(subsystem.data(), static_cast<qsizetype>(subsystem.size()));
    m.text2 = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    send_(m);
  }

 private:
  std::function<void(const web::Message&)> send_;
};

}  // namespace

struct WebHost::View {
  std::unique_ptr<QWebEngineView> widget;
  QImage last;
  int cursor = -1;
  bool changed = false;  // repainted, resized or given input since its last picture
  // Where input goes: the engine's own widget inside the view, once it exists.
  QWidget* target() const { return widget->focusProxy() ? widget->focusProxy() : widget.get(); }
};

WebHost::WebHost(int fd, const QString& storage, const QString& cache) {
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  profile->setPersistentStoragePath(storage);
  profile->setCachePath(cache);
  log_ = std::make_unique<ClientLog>([this](const web::Message& m) { send(m); });
  ServiceWebPage::setLog(log_.get());
  frames_.setSingleShot(true);
  connect(&frames_, &QTimer::timeout, this, [this] { sendFrames(); });
  cursors_.setSingleShot(true);
  connect(&cursors_, &QTimer::timeout, this, [this] { sendCursors(); });
  connect(&socket_, &QLocalSocket::readyRead, this, [this] { readSome(); });
  connect(&socket_, &QLocalSocket::disconnected, qApp, &QCoreApplication::quit);
  socket_.setSocketDescriptor(fd);
}

WebHost::~WebHost() { ServiceWebPage::setLog(nullptr); }

void WebHost::readSome() {
  reader_.append(socket_.readAll());
  while (auto m = reader_.next()) handle(*m);
  if (reader_.broken()) {
    // Nothing more of this client can be trusted to be read right.
    qWarning("zavik-webview: the client sent a message that does not read; ending");
    QCoreApplication::quit();
  }
}

void WebHost::send(const web::Message& m) {
  if (connected()) socket_.write(web::encode(m));
}

void WebHost::handle(const web::Message& m) {
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  switch (m.kind) {
    case web::Kind::Open:
      return open(m);
    case web::Kind::EndSession:
      return profile->cookieStore()->deleteSessionCookies();
    case web::Kind::ClearCookies:
      return profile->cookieStore()->deleteAllCookies();
    case web::Kind::ClearHttpCache:
      return profile->clearHttpCache();
    default:
      break;
  }
  const auto found = views_.find(m.view);
  if (found == views_.end()) return;
  View& view = *found->second;
  switch (m.kind) {
    case web::Kind::Load:
      view.widget->load(QUrl(QString::fromUtf8(m.text)));
      return;
    case web::Kind::Resize:
      view.widget->resize(m.width, m.height);
      return changed(view, kFrameDelayMs);
    case web::Kind::Close:
      views_.erase(found);
      return;
    case web::Kind::Mouse:
    case web::Kind::Wheel:
    case web::Kind::Key:
    case web::Kind::Focus:
      return input(view, m);
    default:
      return;  // the host's own kinds
  }
}

void WebHost::open(const web::Message& m) {
  if (views_.count(m.view)) return;
  auto view = std::make_unique<View>();
  view->widget = std::make_unique<QWebEngineView>();
  QWebEngineView* widget = view->widget.get();
  widget->setPage(new ServiceWebPage(widget));
  widget->resize(m.width, m.height);
  widget->installEventFilter(this);
  const std::uint32_t id = m.view;
  connect(widget, &QWebEngineView::loadFinished, this, [this, id, widget](bool ok) {
    // The address as the page wrote it (percent-encoded), with the charset
    // the page declared, which says how to read the escapes.
    const QByteArray url = widget->url().toEncoded();
    QPointer<QWebEngineView> alive(widget);
    widget->page()->runJavaScript(QStringLiteral("document.characterSet"), [this, id, ok, url, alive](const QVariant& charset) {
      if (!alive) return;
      web::Message loaded;
      loaded.kind = web::Kind::Loaded;
      loaded.view = id;
      loaded.flag = ok;
      loaded.text = url;
      loaded.text2 = charset.toString().toUtf8();
      send(loaded);
    });
    if (const auto found = views_.find(id); found != views_.end()) changed(*found->second, kFrameDelayMs);
  });
  widget->show();
  View& made = *view;
  views_[id] = std::move(view);
  changed(made, kFrameDelayMs);
}

void WebHost::input(View& view, const web::Message& m) {
  // Input goes to the view's window as the window system's would (QTest's
  // entry points are the public way in): the window gives it to the
  // engine's widget under the pointer or with the focus, with the button
  // state, grabs and hover that come with that.
  QWindow* window = view.widget->windowHandle();
  if (!window) return;
  const QPoint at(m.x, m.y);
  const auto modifiers = Qt::KeyboardModifiers::fromInt(static_cast<int>(m.modifiers & Qt::KeyboardModifierMask));
  const auto button = static_cast<Qt::MouseButton>(m.button & Qt::AllButtons);
  switch (m.kind) {
    case web::Kind::Mouse:
      if (m.type == QEvent::MouseMove)
        QTest::mouseMove(window, at);
      else if (m.type == QEvent::MouseButtonRelease)
        QTest::mouseRelease(window, button, modifiers, at);
      else if (m.type == QEvent::MouseButtonPress || m.type == QEvent::MouseButtonDblClick)
        QTest::mousePress(window, button, modifiers, at);
      break;
    case web::Kind::Wheel: {
      const QPointF global = view.widget->mapToGlobal(QPointF(at));
      QWheelEvent event(QPointF(at), global, QPoint(), QPoint(m.deltaX, m.deltaY),
                        Qt::MouseButtons::fromInt(static_cast<int>(m.buttons & Qt::AllButtons)), modifiers,
                        Qt::NoScrollPhase, false);
      QGuiApplication::sendEvent(window, &event);
      break;
    }
    case web::Kind::Key:
      if (m.type != QEvent::KeyPress && m.type != QEvent::KeyRelease) return;
      // Keys come from a view that has the client's focus: the page has it
      // here too, whatever became of the focus messages.
      focus(view, true);
      QTest::sendKeyEvent(m.type == QEvent::KeyPress ? QTest::Press : QTest::Release, window,
                          static_cast<Qt::Key>(m.key), QString::fromUtf8(m.text), modifiers);
      break;
    case web::Kind::Focus:
      focus(view, m.flag);
      break;
    default:
      return;
  }
  // A hover or a click may change the page, and the pointer's shape, which
  // the engine's renderer decides a moment later (one look for a burst of
  // input).
  changed(view, kFrameDelayMs);
  cursors_.start(kCursorDelayMs);
}

void WebHost::focus(View& view, bool in) {
  QWidget* target = view.target();
  if (!in) {
    target->clearFocus();
    return;
  }
  if (target->hasFocus()) return;
  view.widget->activateWindow();
  target->setFocus(Qt::OtherFocusReason);
}

// Any repaint of a view (or of the engine's widget inside it) is a new
// picture of that view to send; the picture itself repaints, which is not.
bool WebHost::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
      child->installEventFilter(this);
  } else if ((event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) && !grabbing_) {
    if (auto* widget = qobject_cast<QWidget*>(watched))
      for (auto& [id, view] : views_)
        if (view->widget.get() == widget->window()) changed(*view, kFrameDelayMs);
  }
  return QObject::eventFilter(watched, event);
}

void WebHost::changed(View& view, int delayMs) {
  view.changed = true;
  if (!frames_.isActive()) frames_.start(delayMs);
}

// Only the views that changed are drawn again: a page that animates costs
// its own pictures, not those of every view.
void WebHost::sendFrames() {
  for (auto& [id, view] : views_) {
    if (!view->changed) continue;
    view->changed = false;
    QWebEngineView* widget = view->widget.get();
    if (widget->width() <= 0 || widget->height() <= 0) continue;
    grabbing_ = true;
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    grabbing_ = false;
    if (image.isNull() || image.width() > web::kMaxSide || image.height() > web::kMaxSide) continue;
    if (image != view->last) {
      web::Message frame;
      frame.kind = web::Kind::Frame;
      frame.view = id;
      frame.width = image.width();
      frame.height = image.height();
      // 32-bit rows have no padding: the picture's bytes are the rows.
      frame.pixels = QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
      send(frame);
      view->last = std::move(image);
    }
  }
  sendCursors();
}

// The engine sets the pointer's shape on the window that shows the view.
void WebHost::sendCursors() {
  for (auto& [id, view] : views_) {
    QWindow* window = view->widget->windowHandle();
    const int cursor = window ? window->cursor().shape() : Qt::ArrowCursor;
    if (cursor == view->cursor) continue;
    view->cursor = cursor;
    web::Message shape;
    shape.kind = web::Kind::Cursor;
    shape.view = id;
    shape.type = cursor;
    send(shape);
  }
}

}  // namespace zavik::gui
