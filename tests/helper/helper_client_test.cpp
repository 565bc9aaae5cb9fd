// The client's end of the helper's protocol against a scripted helper on a
// socket of the test's own: no helper gives one message that says how to
// start it; a helper that does not answer is given up on at the time-out;
// state changes sent before a reply are in the latest state when the call
// returns; a lost connection reads as a dropped link.
#include "platform/posix/helper_client.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/posix/helper_dialup.h"
#include "platform/posix/helper_ip_tables.h"

namespace zavik::platform::posix {
namespace {

namespace fs = std::filesystem;

// Keeps every log line as "<level name> <text>" so a test can compare the whole log at once; the
// mutex lets lines() copy the list while another thread may be writing.
struct Lines : Log {
  void write(LogLevel level, std::string_view, std::string_view text) override {
    std::lock_guard lock(mutex);
    all.push_back(std::string(logLevelName(level)) + " " + std::string(text));
  }
  // Returns a copy taken under the lock, so the caller can compare or count it without holding the
  // mutex.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex);
    return all;
  }
  std::mutex mutex;
  std::vector<std::string> all;
};

// A helper that answers each request as `answer` says: the frames to send
// back (empty: none).
class ScriptedHelper {
 public:
  using Answer = std::function<std::vector<std::string>(const protocol::Request&)>;
  // Binding and listening happen before the serving thread starts, so a client built right after
  // this constructor finds someone listening; bind fails if any file already sits at the path,
  // hence the fresh directory in SetUp.
  ScriptedHelper(const std::string& path, Answer answer) : answer_(std::move(answer)) {
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listen_, 4), 0);
    // serve calls accept4 only once, so any later connection just waits in the backlog of 4 and is
    // never answered.
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the listening socket down first makes a blocked accept4 return, so serve ends even
  // when no client ever connected; closeClient ends a blocked recv, and the listening descriptor
  // is closed only after join, once serve can no longer use it.
  ~ScriptedHelper() {
    ::shutdown(listen_, SHUT_RDWR);
    closeClient();
    thread_.join();
    ::close(listen_);
  }
  // Shutting down rather than closing makes serve's recv return 0, so serve leaves its loop and
  // closes the descriptor itself; the client side sees the connection end. The lock pairs with
  // serve's writes to client_.
  void closeClient() {
    std::lock_guard lock(mutex_);
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
  }

 private:
  // For each whole request, answer_ gives the payloads to send, and each goes out as its own frame
  // in the order returned, so events listed before a reply reach the client before it. The loop
  // ends when the peer closes, recv fails or a send fails.
  void serve() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    {
      std::lock_guard lock(mutex_);
      client_ = fd;
    }
    protocol::FrameReader frames;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
      frames.append(std::string_view(buf, static_cast<std::size_t>(n)));
      while (auto payload = frames.next())
        for (const std::string& out : answer_(*protocol::decodeRequest(*payload))) {
          const std::string f = protocol::frame(out);
          if (::send(fd, f.data(), f.size(), MSG_NOSIGNAL) < 0) return;
        }
    }
    // Closing and resetting client_ under the same lock closeClient takes means closeClient never
    // shuts down a descriptor number after it was closed here.
    std::lock_guard lock(mutex_);
    ::close(fd);
    client_ = -1;
  }

  Answer answer_;
  int listen_ = -1;
  // -1 until accept4 succeeds and again after serve closes the connection; closeClient does
  // nothing while it is -1.
  int client_ = -1;
  std::mutex mutex_;
  std::thread thread_;
};

// Each test gets a fresh directory named by the process id, with the socket path inside it;
// nothing listens there until a test builds a ScriptedHelper.
class HelperClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zavik-client-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    socket = (dir / "helper.sock").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string socket;
  Lines log;
};

// No file exists at the socket path: the route backend returns kHelperUnavailable and the dial-up
// backend kDialServiceUnavailable, yet the log holds exactly one error line although three calls
// failed.
TEST_F(HelperClientTest, NoHelperGivesOneMessageThatSaysHowToStartIt) {
  HelperClient client({socket, &log});
  HelperIpTables tables(client, &log);
  HelperDialUp dialup(client, &log);
  RouteRecord r{};
  EXPECT_EQ(tables.createRoute(r), kHelperUnavailable);
  EXPECT_EQ(dialup.writeEntry(Phonebook::AllUsers, "1213231203", {}), kDialServiceUnavailable);
  EXPECT_EQ(dialup.dial(Phonebook::AllUsers, {"1213231203", "u", "p"}).error, kDialServiceUnavailable);
  const std::string expected = "zavik-helper, the service that changes the network for the client, is not running "
                               "(nothing listens on " + socket + "): start it with `systemctl start zavik-helper.socket`";
  EXPECT_EQ(dialup.errorText(kDialServiceUnavailable), expected);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error " + expected});
  // A socket file nobody listens on reads the same.
  {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
  }
  EXPECT_EQ(tables.deleteRoute(r), kHelperUnavailable);
  EXPECT_EQ(client.problem(), expected);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(HelperClientTest, AHelperThatDoesNotAnswerIsGivenUpOnAtTheTimeOut) {
  std::atomic<bool> answer{false};
  // The script stays silent until answer is set, then replies with the request's op and id and
  // state 5.
  ScriptedHelper helper(socket, [&](const protocol::Request& q) -> std::vector<std::string> {
    if (!answer) return {};
    protocol::Reply a;
    a.op = q.op;
    a.id = q.id;
    a.state = 5;
    return {protocol::encode(a)};
  });
  HelperClient client({socket, &log});
  protocol::Request q;
  q.op = protocol::Op::QueryState;
  // 200 is the time-out in milliseconds, as the expected problem text shows.
  EXPECT_FALSE(client.call(q, 200));
  EXPECT_EQ(client.problem(), "zavik-helper did not answer query-state within 200 ms");
  // The connection stays; a late reply to the call that gave up is dropped.
  answer = true;
  // The same connection is reused; a successful call clears problem() back to empty.
  const auto reply = client.call(q, 2000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->state, 5);
  EXPECT_EQ(client.problem(), "");
}

// Four events reach the client ahead of the reply; when queryState returns, connectState must
// already hold the last event's state, kDialConnected.
TEST_F(HelperClientTest, StateChangesBeforeAReplyAreInTheLatestStateWhenTheCallReturns) {
  ScriptedHelper helper(socket, [](const protocol::Request& q) -> std::vector<std::string> {
    std::vector<std::string> out;
    for (int state : {1, 5, 14, kDialConnected}) {
      protocol::Event e;
      e.state = state;
      out.push_back(protocol::encode(e));
    }
    protocol::Reply a;
    a.op = q.op;
    a.id = q.id;
    a.state = kDialConnected;
    out.push_back(protocol::encode(a));
    return out;
  });
  HelperClient client({socket, &log});
  HelperDialUp dialup(client, &log);
  EXPECT_EQ(dialup.queryState(0x20001), kDialConnected);
  EXPECT_EQ(dialup.connectState(), kDialConnected);
}

TEST_F(HelperClientTest, ALostConnectionWithADialInForceReadsAsADrop) {
  auto helper = std::make_unique<ScriptedHelper>(socket, [](const protocol::Request& q) -> std::vector<std::string> {
    protocol::Reply a;
    a.op = q.op;
    a.id = q.id;
    a.handle = 0x20001;
    // A HangUp is answered with kDialInvalidHandle; every other request gets a plain reply
    // carrying handle 0x20001.
    if (q.op == protocol::Op::HangUp) a.code = kDialInvalidHandle;
    return {protocol::encode(a)};
  });
  HelperClient client({socket, &log});
  HelperDialUp dialup(client, &log);
  ASSERT_TRUE(dialup.dial(Phonebook::AllUsers, {"1213231203", "u", "p"}).ok());
  helper->closeClient();
  // The drop is seen asynchronously, so the test polls up to 200 times 10 ms, two seconds in all.
  for (int i = 0; i < 200 && dialup.connectState() != kDialDisconnected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(dialup.connectState(), kDialDisconnected);
  EXPECT_EQ(client.problem(), "the connection to zavik-helper was lost; the helper undid this client's changes");
}

TEST_F(HelperClientTest, ADialThatHadEndedKeepsItsEndWhenTheConnectionIsLost) {
  auto helper = std::make_unique<ScriptedHelper>(socket, [](const protocol::Request& q) -> std::vector<std::string> {
    std::vector<std::string> out;
    // Only a Dial is preceded by an authentication-failure event, so the dial is already over when
    // dial() returns.
    if (q.op == protocol::Op::Dial) {
      protocol::Event e;
      e.state = kDialAuthenticationFailed;
      out.push_back(protocol::encode(e));
    }
    protocol::Reply a;
    a.op = q.op;
    a.id = q.id;
    a.handle = 0x20001;
    out.push_back(protocol::encode(a));
    return out;
  });
  HelperClient client({socket, &log});
  HelperDialUp dialup(client, &log);
  ASSERT_TRUE(dialup.dial(Phonebook::AllUsers, {"1213231203", "u", "p"}).ok());
  ASSERT_EQ(dialup.connectState(), kDialAuthenticationFailed);
  helper->closeClient();
  // The next call connects again, once the old connection's reader (and its
  // lost handler) has finished; nobody answers it.
  protocol::Request q;
  q.op = protocol::Op::Traffic;
  // ScriptedHelper accepts only once, so this reconnect is never answered and the call times out
  // after 100 ms; the ended state must not be overwritten by the loss of the old connection.
  EXPECT_FALSE(client.call(q, 100));
  EXPECT_EQ(dialup.connectState(), kDialAuthenticationFailed);
}

}  // namespace
}  // namespace zavik::platform::posix
