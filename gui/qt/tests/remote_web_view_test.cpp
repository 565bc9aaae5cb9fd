// The web panels' pages come from the web view host, a process of its own:
// its pictures reach the client's widget, the user's mouse and keys reach
// the page, a refused link is logged in the client's log, a host that dies
// leaves the client running and the next load starts another, and the
// host's messages are read as untrusted bytes.
#include "gui/qt/web_host_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <string>
#include <vector>

#include "platform/sim/recording_log.h"

namespace zavik::gui {
namespace {

constexpr int kEngineWaitMs = 60000;  // the web engine's first start on a loaded machine

// Serves one small page per path over HTTP/1.0, whatever the request says
// beyond its path.
class PageServer {
 public:
  PageServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray request = socket->readAll();
          const QByteArray path = request.split(' ').value(1);
          const QByteArray body = pages_.value(path, "<html><body>none</body></html>");
          socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
      }
    });
    server_.listen(QHostAddress::LocalHost);
  }
  void add(const QByteArray& path, const QByteArray& body) { pages_[path] = body; }
  QString url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
  }

 private:
  QTcpServer server_;
  QHash<QByteArray, QByteArray> pages_;
};

// A page that is one link over the whole view, in a colour of its own.
QByteArray wholeLink(const char* href, const char* colour) {
  return QByteArray("<html><body style='margin:0'><a id=l href='") + href +
         "' style='display:block;width:100vw;height:100vh;background:" + colour + "'>&nbsp;</a></body></html>";
}

bool showsColour(const QImage& picture, QRgb colour) {
  if (picture.isNull()) return false;
  return picture.pixel(picture.width() / 2, picture.height() / 2) == colour;
}

struct Load {
  bool ok;
  QString url;
  QString charset;
};

class RemoteWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Chromium's sandbox cannot run as root (as in the client's own start).
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    WebHostClient::instance().setLog(&log);
    window.resize(300, 200);
    view = new RemoteWebView(&window);
    view->resize(300, 200);
    view->onLoaded = [this](bool ok, const QString& url, const QString& charset) {
      loads.push_back({ok, url, charset});
    };
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override { WebHostClient::instance().setLog(nullptr); }

  bool loadedEnding(const QString& tail) {
    return QTest::qWaitFor(
        [&] { return !loads.empty() && loads.back().url.endsWith(tail); }, kEngineWaitMs);
  }
  bool logged(const std::string& part) const {
    for (const auto& e : log.entries())
      if (e.text.find(part) != std::string::npos) return true;
    return false;
  }

  PageServer pages;
  platform::sim::RecordingLog log;
  QWidget window;
  RemoteWebView* view = nullptr;
  std::vector<Load> loads;
};

TEST_F(RemoteWebViewTest, PicturesComeAndAClickFollowsTheLink) {
  pages.add("/first", wholeLink("/second", "#c00000"));
  pages.add("/second", wholeLink("/first", "#00a000"));
  view->load(QUrl(pages.url("/first")));
  ASSERT_TRUE(loadedEnding(QStringLiteral("/first")));
  EXPECT_TRUE(loads.back().ok);
  EXPECT_EQ(loads.back().charset, QStringLiteral("UTF-8"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return showsColour(view->picture(), qRgb(0xc0, 0, 0)); }, kEngineWaitMs));
  EXPECT_EQ(view->picture().size(), QSize(300, 200) * view->devicePixelRatioF());
  // The widget shows the host's picture.
  EXPECT_EQ(view->grab().toImage().pixel(150, 100), qRgb(0xc0, 0, 0));

  QTest::mouseMove(view, QPoint(150, 100));
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
  ASSERT_TRUE(loadedEnding(QStringLiteral("/second")));
  EXPECT_EQ(view->url(), QUrl(pages.url("/second")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return showsColour(view->picture(), qRgb(0, 0xa0, 0)); }, kEngineWaitMs));
  // Over a link the pointer is a hand, as the page's own.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->cursor().shape() == Qt::PointingHandCursor; }, 10000));
}

TEST_F(RemoteWebViewTest, KeysReachThePage) {
  // Another widget that takes focus: Tab must go to the page, not to it.
  auto* other = new QLineEdit(&window);
  other->move(0, 0);
  other->show();
  view->move(0, 0);
  pages.add("/keys", "<html><body><a href='/after'>first link</a> <a href='/other'>second</a></body></html>");
  view->load(QUrl(pages.url("/keys")));
  ASSERT_TRUE(loadedEnding(QStringLiteral("/keys")));
  // The page takes input once it has drawn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->picture().isNull(); }, kEngineWaitMs));
  view->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));
  QTest::keyClick(view, Qt::Key_Tab);
  QTest::keyClick(view, Qt::Key_Return);
  ASSERT_TRUE(loadedEnding(QStringLiteral("/after")));
  EXPECT_TRUE(view->hasFocus());
}

TEST_F(RemoteWebViewTest, ARefusedLinkIsLoggedInTheClientsLog) {
  // A scheme the engine knows (Qt's resources) reaches the page's check;
  // one it does not know is stopped by the engine before that.
  pages.add("/refuse", wholeLink("qrc:/pages/pay?token=secret", "#0000c0"));
  view->load(QUrl(pages.url("/refuse")));
  ASSERT_TRUE(loadedEnding(QStringLiteral("/refuse")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return showsColour(view->picture(), qRgb(0, 0, 0xc0)); }, kEngineWaitMs));
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return logged("a link to qrc: was refused: the web views open http and https only"); }, kEngineWaitMs));
  EXPECT_FALSE(logged("secret"));
  EXPECT_TRUE(loads.back().url.endsWith(QStringLiteral("/refuse")));
}

TEST_F(RemoteWebViewTest, AHostThatDiesLeavesTheClientAndTheNextLoadStartsAnother) {
  pages.add("/a", wholeLink("/a", "#c00000"));
  pages.add("/b", wholeLink("/b", "#00a000"));
  view->load(QUrl(pages.url("/a")));
  ASSERT_TRUE(loadedEnding(QStringLiteral("/a")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return showsColour(view->picture(), qRgb(0xc0, 0, 0)); }, kEngineWaitMs));
  const qint64 first = WebHostClient::instance().processId();
  ASSERT_GT(first, 0);

  ::kill(static_cast<pid_t>(first), SIGKILL);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !WebHostClient::instance().running(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->picture().isNull(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return logged("the web view host ended by a signal"); }, 10000));

  view->load(QUrl(pages.url("/b")));
  ASSERT_TRUE(loadedEnding(QStringLiteral("/b")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return showsColour(view->picture(), qRgb(0, 0xa0, 0)); }, kEngineWaitMs));
  EXPECT_NE(WebHostClient::instance().processId(), first);
}

// The reader of the host's messages (and the host's reader of the
// client's): whole messages come back as sent, however the bytes are cut;
// what does not read breaks the stream and gives nothing more.
TEST(WebProtocol, ReadsWholeMessagesAndBreaksOnWhatDoesNotRead) {
  web::Message frame;
  frame.kind = web::Kind::Frame;
  frame.view = 7;
  frame.width = 3;
  frame.height = 2;
  frame.pixels = QByteArray(3 * 2 * 4, '\x5a');
  web::Message loaded;
  loaded.kind = web::Kind::Loaded;
  loaded.view = 7;
  loaded.flag = true;
  loaded.text = "http://h/%E4%B8%AD?q=1#x";
  loaded.text2 = "GBK";
  const QByteArray both = web::encode(frame) + web::encode(loaded);

  web::Reader reader;
  std::vector<web::Message> got;
  for (char byte : both) {  // one byte at a time
    reader.append(QByteArray(1, byte));
    while (auto m = reader.next()) got.push_back(*m);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, web::Kind::Frame);
  EXPECT_EQ(got[0].pixels, frame.pixels);
  EXPECT_EQ(got[1].text, loaded.text);
  EXPECT_EQ(got[1].text2, "GBK");
  EXPECT_TRUE(got[1].flag);
  EXPECT_FALSE(reader.broken());

  const auto withByte = [](QByteArray bytes, qsizetype at, char value) {
    bytes[at] = value;
    return bytes;
  };
  const QByteArray good = web::encode(frame);
  web::Message wrongSize = frame;
  wrongSize.pixels.chop(4);
  web::Message pixelsOnALoad = loaded;
  pixelsOnALoad.pixels = "x";
  web::Message hugeOpen;
  hugeOpen.kind = web::Kind::Open;
  hugeOpen.width = web::kMaxSide + 1;
  web::Message negativeFrame = frame;
  negativeFrame.width = -3;
  const struct {
    const char* what;
    QByteArray bytes;
  } broken[] = {
      {"a length past the limit", QByteArray("\xff\xff\xff\x7f", 4) + good.mid(4)},
      {"a length shorter than the fixed part", QByteArray("\x05\x00\x00\x00", 4) + good.mid(4)},
      {"an unknown kind", withByte(good, 4, '\x30')},
      {"a flag that is not 0 or 1", withByte(good, 4 + 1 + 4 + 44, '\x02')},
      {"a text longer than the message", withByte(web::encode(loaded), 4 + 50 + 3, '\x7f')},
      {"pixels that do not match the size", web::encode(wrongSize)},
      {"pixels on a message that has none", web::encode(pixelsOnALoad)},
      {"a view larger than allowed", web::encode(hugeOpen)},
      {"a picture of negative width", web::encode(negativeFrame)},
  };
  for (const auto& row : broken) {
    SCOPED_TRACE(row.what);
    web::Reader r;
    r.append(row.bytes + web::encode(loaded));
    EXPECT_FALSE(r.next().has_value());
    EXPECT_TRUE(r.broken());
    r.append(web::encode(loaded));
    EXPECT_FALSE(r.next().has_value());
  }
}

}  // namespace
}  // namespace zavik::gui
