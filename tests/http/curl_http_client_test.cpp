/*
 * Runs CurlHttpClient's postForm, get and fetch against a local httplib server with fixed routes.
 * The tests check the wire format the service expects: field order, code page text
 * percent-encoded, fixed headers and no Expect. They also check how each call treats redirects,
 * error statuses, stalls, slow pieces and oversized bodies, and that it gives up on time. The
 * fixture registers every route before the server thread starts, and each route records its
 * request for the test to inspect. get returns only the decoded body, "" on any failure; postForm
 * and fetch return an HttpResult with ok, status, body and error.
 */
#include "platform/posix/curl_http_client.h"
#include "util/percent_encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "util/codepage.h"

namespace zavik::platform::posix {
namespace {

using namespace std::chrono_literals;
using tests::http::LoopbackServer;

// A 300 ms time-out and a 1024-byte bound, which appear literally in the expected error texts
// below.
constexpr int kShortTimeoutMs = 300;
constexpr std::size_t kSmallBound = 1024;
// A reply in pieces whose gaps are well inside the read time-out and whose
// sum is well past it, yet inside the overall deadline (twice the time-out).
constexpr int kTrickleReadTimeoutMs = 1000;
// Five pieces 250 ms apart: each gap is a quarter of the 1000 ms read time-out, and the roughly
// 1250 ms total passes it but stays inside the 2000 ms deadline.
constexpr auto kTrickleGap = 250ms;
constexpr int kTricklePieces = 5;
// Server-side stalls outlast every client time-out by far; the fixture ends them.
constexpr auto kStall = 10s;

// Sent in the service code page, so getting this text back shows the client decoded the body.
const std::string kReplyUtf8 = "华东电信一区\r\n[电信]\r\nline=1,2";
// Each status gets its own /movedN route pointing at /echo.
const int kRedirectStatuses[] = {301, 302, 303, 307, 308};

// The get read time-out and the body bound are both made small so failures come quickly; postForm
// instead takes its time-out per call.
CurlHttpOptions testOptions() {
  CurlHttpOptions options;
  options.getReadTimeoutMs = kShortTimeoutMs;
  options.maxBodyBytes = kSmallBound;
  return options;
}

class CurlHttpClientTest : public ::testing::Test {
 protected:
  // Every route is added before server.start(), because start launches the listening thread last.
  CurlHttpClientTest() {
    route("/echo", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(util::toServiceCodePage(kReplyUtf8), "text/plain");
    });
    route("/status500", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("server error", "text/plain");
    });
    route("/status404", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    // Holds the handler until kStall runs out or the server shuts down, so the client must time
    // out first.
    route("/stall", [this](const httplib::Request&, httplib::Response& res) {
      server.stall(kStall);
      res.set_content("late", "text/plain");
    });
    // Announces 100 bytes, sends 10, stalls and then returns false, so the status is 200 but the
    // body never completes.
    route("/partial-stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100, "text/plain", [this](std::size_t, std::size_t, httplib::DataSink& sink) {
        sink.write("0123456789", 10);
        server.stall(kStall);
        return false;
      });
    });
    // Chunked, so the client has no length to go by; only the gaps between pieces matter.
    route("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
        for (int i = 0; i < kTricklePieces; ++i) {
          std::this_thread::sleep_for(kTrickleGap);
          sink.write("piece;", 6);
        }
        sink.done();
        return true;
      });
    });
    // Exactly the bound; /big-fixed is one byte more with a Content-Length, and /big-chunked gives
    // no length at all.
    route("/at-bound", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kSmallBound, 'x'), "text/plain");
    });
    route("/big-fixed", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kSmallBound + 1, 'x'), "text/plain");
    });
    route("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
        const std::string piece(100, 'x');
        // The loop runs while sent <= 1024, so eleven 100-byte pieces (1100 bytes) go out.
        for (std::size_t sent = 0; sent <= kSmallBound; sent += piece.size()) sink.write(piece.data(), piece.size());
        sink.done();
        return true;
      });
    });
    for (const int status : kRedirectStatuses) {
      route("/moved" + std::to_string(status), [status](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/echo", status);
        res.set_content("moved", "text/plain");
      });
    }
    route("/moved-nowhere", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;  // no Location: nothing to follow
      res.set_content("moved", "text/plain");
    });
    // Redirects to itself without end, so only the client's redirect limit stops it.
    route("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
    server.start();
  }

  // The same handler for GET and POST, recording every request.
  void route(const std::string& path, httplib::Server::Handler handler) {
    // Recording comes before the handler, so even a stalled request is counted and visible to
    // lastRequest.
    auto recording = [this, handler](const httplib::Request& req, httplib::Response& res) {
      server.record(req);
      handler(req, res);
    };
    server.http().Get(path, recording);
    server.http().Post(path, recording);
  }

  LoopbackServer server;
  CurlHttpClient client{testOptions()};
};

TEST_F(CurlHttpClientTest, PostSendsOrderedEncodedFormWithServiceHeaders) {
  const std::string longValue(2000, 'z');  // large enough that libcurl would ask for 100-continue
  const std::vector<FormField> fields = {
      {"UserID", "张三 a+b&c=d"}, {"Upassword", "p@ss/1~*"}, {"empty", ""}, {"long", longValue}};

  // 2000 is this call's time-out in milliseconds.
  const HttpResult result = client.postForm(server.url("/echo"), fields, 2000);

  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, kReplyUtf8);
  EXPECT_EQ(result.error, "");
  const auto seen = server.lastRequest("/echo");
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.version, "HTTP/1.1");
  // Fields keep the given order. Values are converted to the service code page and then
  // percent-encoded: '~' stays, but '*', '+', '&', '=', '@' and '/' are escaped. An empty value
  // still keeps its '='.
  EXPECT_EQ(seen.body, "UserID=%D5%C5%C8%FD%20a%2Bb%26c%3Dd&Upassword=p%40ss%2F1~%2A&empty=&long=" + longValue);
  EXPECT_EQ(seen.header("accept"), "text/html, */*");
  EXPECT_EQ(seen.header("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(seen.header("content-type"), "application/x-www-form-urlencoded");
  // No Expect header even with the 2000-byte field, so no 100-continue round trip took place.
  EXPECT_EQ(seen.headers.count("expect"), 0u);
}

TEST_F(CurlHttpClientTest, GetSendsQueryInServiceCodePageAndDecodesBody) {
  // ASCII and the '&&' pass as written; only the non-ASCII value is converted and escaped.
  EXPECT_EQ(client.get(server.url("/echo?viewstr=ab12&&viewuser=张三")), kReplyUtf8);

  const auto seen = server.lastRequest("/echo");
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.version, "HTTP/1.1");
  EXPECT_EQ(seen.target, "/echo?viewstr=ab12&&viewuser=%D5%C5%C8%FD");
  // get sends a different user agent from postForm.
  EXPECT_EQ(seen.header("user-agent"), "iisuser_class");
}

// postForm must stop at any redirect, reporting its status with no body and never requesting
// /echo, while fetch follows it; followed counts only the /echo hits that the fetches caused.
TEST_F(CurlHttpClientTest, PostFailsOnRedirectWhileGetFollowsIt) {
  int followed = 0;
  for (const int status : kRedirectStatuses) {
    SCOPED_TRACE(status);
    const std::string path = "/moved" + std::to_string(status);
    const HttpResult posted = client.postForm(server.url(path), {{"a", "b"}}, 2000);
    EXPECT_FALSE(posted.ok);
    EXPECT_EQ(posted.status, status);
    EXPECT_EQ(posted.body, "");
    EXPECT_THAT(posted.error, ::testing::HasSubstr("redirect not followed"));
    EXPECT_EQ(server.requestCount("/echo"), followed);

    const HttpResult fetched = client.fetch(server.url(path));
    EXPECT_TRUE(fetched.ok) << fetched.error;
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, kReplyUtf8);
    EXPECT_EQ(server.requestCount("/echo"), ++followed);
  }

  // A 3xx without Location ends fetch as a failure that carries the 302 status.
  const HttpResult nowhere = client.fetch(server.url("/moved-nowhere"));
  EXPECT_FALSE(nowhere.ok);
  EXPECT_EQ(nowhere.status, 302);
  EXPECT_EQ(nowhere.body, "");
  EXPECT_EQ(client.get(server.url("/moved-nowhere")), "");

  EXPECT_EQ(client.get(server.url("/loop")), "");
  // The first request plus kMaxRedirects followed ones, after which the client stops and get
  // yields "".
  EXPECT_EQ(server.requestCount("/loop"), static_cast<int>(kMaxRedirects) + 1);
}

struct FailureCase {
  const char* name;
  const char* path;
  int status;         // as the failed result reports it
  const char* reason;  // part of the error text
};

// Each case is tried with postForm, fetch and get, and none of them returns a body. The status is
// what arrived before the failure: 0 when no reply came, 200 when the head arrived but the body
// failed.
TEST_F(CurlHttpClientTest, FailuresGiveNoBodyAndDoNotWaitForTheServer) {
  const FailureCase cases[] = {
      {"error status 500", "/status500", 500, "HTTP status 500"},
      {"error status 404", "/status404", 404, "HTTP status 404"},
      {"no reply within the read time-out", "/stall", 0, "no data for 300 ms"},
      {"part of the body, then silence", "/partial-stall", 200, "no data for 300 ms"},
      {"announced body over the bound", "/big-fixed", 200, "larger than 1024 bytes"},
      {"chunked body over the bound", "/big-chunked", 200, "larger than 1024 bytes"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock spans all three calls of a case; finishing in under 5 s against the 10 s stall
    // shows that the client ended each call itself.
    const auto started = std::chrono::steady_clock::now();
    const HttpResult result = client.postForm(server.url(c.path), {{"a", "b"}}, kShortTimeoutMs);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body, "");
    EXPECT_THAT(result.error, ::testing::HasSubstr(c.reason));

    const HttpResult fetched = client.fetch(server.url(c.path));
    EXPECT_FALSE(fetched.ok);
    EXPECT_EQ(fetched.status, c.status);
    EXPECT_EQ(fetched.body, "");
    EXPECT_THAT(fetched.error, ::testing::HasSubstr(c.reason));
    EXPECT_EQ(client.get(server.url(c.path)), "");
    // Gave up on its own rather than waiting for the stalled server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kStall / 2);
  }
}

TEST_F(CurlHttpClientTest, ReadTimeOutCountsSilenceNotTotalTime) {
  // With a 1000 ms limit, 250 ms silences never trip it, even though the whole reply takes about
  // 1250 ms.
  const HttpResult result = client.postForm(server.url("/trickle"), {}, kTrickleReadTimeoutMs);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.body.size(), kTricklePieces * 6u);

  CurlHttpOptions options = testOptions();
  options.getReadTimeoutMs = kTrickleReadTimeoutMs;
  // fetch takes its read time-out from the options, so a client built with 1000 ms is used here.
  const HttpResult fetched = CurlHttpClient(options).fetch(server.url("/trickle"));
  EXPECT_TRUE(fetched.ok) << fetched.error;
  EXPECT_EQ(fetched.body.size(), kTricklePieces * 6u);
}

// The bound is inclusive: 1024 bytes pass, while the 1025 of /big-fixed fail.
TEST_F(CurlHttpClientTest, BodyOfExactlyTheBoundIsAccepted) {
  const HttpResult result = client.postForm(server.url("/at-bound"), {}, kShortTimeoutMs);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.body.size(), kSmallBound);
  EXPECT_EQ(client.get(server.url("/at-bound")).size(), kSmallBound);
}

// A server that never falls silent for a whole read time-out but never
// finishes either: the overall deadline ends the exchange.
TEST(CurlHttpClientDeadline, DrippingReplyEndsAtTheDeadline) {
  // Drips come every 150 ms, so the 400 ms read time-out never fires; only the 800 ms deadline,
  // twice 400, can end the exchange, and the error text names it.
  constexpr int kReadMs = 400;
  constexpr auto kDripEvery = 150ms;  // well inside the read time-out
  // Deadline: twice the read time-out after connecting (on loopback: at once).
  // The slack covers a loaded machine; the drips last far longer.
  constexpr auto kEndsWithin = 2 * std::chrono::milliseconds(kReadMs) + 2s;
  const struct {
    const char* name;
    std::string head, drip;
  } cases[] = {
      {"body a byte at a time", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n", std::string(40, 'x')},
      {"header line a byte at a time", "HTTP/1.1 200 OK\r\n",
       "X-Slow: " + std::string(32, 'y') + "\r\nContent-Length: 2\r\n\r\nok"},
      {"status line a byte at a time", "", "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(24, 'z') + "\r\n\r\n"},
  };
  CurlHttpOptions options = testOptions();
  options.getReadTimeoutMs = kReadMs;
  CurlHttpClient client(options);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tests::http::DrippingServer server(c.head, c.drip, kDripEvery);
    // The drip must outlast the limit plus 2 s, so a pass cannot come from the server simply
    // finishing: the shortest drip is 40 bytes × 150 ms = 6 s, against 2.8 s + 2 s.
    ASSERT_GT(kDripEvery * c.drip.size(), kEndsWithin + 2s);

    auto started = std::chrono::steady_clock::now();
    const HttpResult posted = client.postForm(server.url("/x"), {{"a", "b"}}, kReadMs);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kEndsWithin);
    EXPECT_FALSE(posted.ok);
    EXPECT_EQ(posted.body, "");
    // Not the silence time-out: every byte counted as activity.
    EXPECT_THAT(posted.error, ::testing::HasSubstr("not complete 800 ms after connecting"));

    started = std::chrono::steady_clock::now();
    const HttpResult fetched = client.fetch(server.url("/x"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, kEndsWithin);
    EXPECT_FALSE(fetched.ok);
    EXPECT_THAT(fetched.error, ::testing::HasSubstr("not complete 800 ms after connecting"));
    // Each case has its own server, so 2 means postForm and fetch each connected once and sent a
    // complete request.
    EXPECT_EQ(server.requestsRead(), 2);
  }
}

TEST(CurlHttpClient, RefusedConnectionFails) {
  CurlHttpClient client(testOptions());
  // A port just bound and released, so nothing listens there and connecting is refused at once.
  const std::string url = "http://127.0.0.1:" + std::to_string(tests::http::closedLoopbackPort()) + "/x";

  const HttpResult result = client.postForm(url, {{"a", "b"}}, kShortTimeoutMs);
  EXPECT_FALSE(result.ok);
  // Status 0 means no reply was received at all.
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.error, "");
  EXPECT_EQ(client.get(url), "");
}

// ASCII stays as it is, including an existing %41 and '&&'; space and tab are escaped, and other
// characters are converted through the service code page before escaping.
TEST(RequestEncoding, UrlKeepsAsciiAndEscapesTheRest) {
  const struct {
    const char* url;
    const char* sent;
  } cases[] = {
      {"http://h:8000/a.php?x=1&&y=%41~", "http://h:8000/a.php?x=1&&y=%41~"},
      {"http://h/a?u=张三", "http://h/a?u=%D5%C5%C8%FD"},
      {"http://h/a b\t", "http://h/a%20b%09"},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeRequestUrl(c.url), c.sent) << c.url;
}

TEST(RequestEncoding, PercentEncodingSparesOnlyUnreservedBytes) {
  EXPECT_EQ(util::percentEncode("AZaz09-_.~"), "AZaz09-_.~");
  // Every byte outside A-Z, a-z, 0-9 and -_.~ is escaped with uppercase hex, including '%' itself,
  // 0x7F and 0xFF.
  EXPECT_EQ(util::percentEncode(" !\"#$%&'()*+,/:;=?@[]\x7F\xFF"),
            "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D%7F%FF");
  EXPECT_EQ(encodeFormBody({}), "");
  // Field names go through the same conversion and escaping as values.
  EXPECT_EQ(encodeFormBody({{"名", "="}}), "%C3%FB=%3D");
}

}  // namespace
}  // namespace zavik::platform::posix
