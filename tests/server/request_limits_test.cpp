// What the service keeps of what it receives: bodies refused before they
// are read when they are too large or of unknown size, a request record of
// bounded size, a log file of the owner's that holds no password and no
// line a request wrote, and files written without following links.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/request_log.h"
#include "service_client.h"

namespace zavik::server {
namespace {

using testing::ServiceTest;

const std::string kAdmin = "/sysadmin/useradmin/";

// Sends head (request line and headers, no body) on a fresh connection and
// gives the head of the answer (within 30 s; empty when none came).
std::string answerToHead(int port, const std::string& head) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  timeval wait{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
    char buffer[4096];
    ssize_t n = 0;
    while (answer.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
      answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

TEST_F(ServiceTest, BodiesAreRefusedBeforeTheyAreReadWhenTooLargeOrOfUnknownSize) {
  const std::string login = kAdmin + "userchecknodra28.php";
  const struct {
    const char* name;
    std::string headers;
    const char* status;
  } cases[] = {
      {"a megabyte of text", "Content-Type: text/plain\r\nContent-Length: 1048576\r\n", "HTTP/1.1 413"},
      {"one byte over the cap, as a form", "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 65537\r\n",
       "HTTP/1.1 413"},
      {"bytes of no type", "Content-Length: 9999999999\r\n", "HTTP/1.1 413"},
      {"chunked", "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n", "HTTP/1.1 411"},
      {"no length", "Content-Type: text/plain\r\n", "HTTP/1.1 411"},
      {"a length that is no number", "Content-Type: text/plain\r\nContent-Length: 12abc\r\n", "HTTP/1.1 400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.clearRequests();
    // The body never comes: the answer may not wait for it.
    const std::string answer =
        answerToHead(service.port(), "POST " + login + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers + "\r\n");
    EXPECT_EQ(answer.substr(0, 12), c.status) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    const auto records = service.requestsTo(login);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].method, "POST");
    EXPECT_TRUE(records[0].body.empty());
  }
  // A body within the cap is read and answered, whatever its type.
  httplib::Client client("127.0.0.1", service.port());
  const auto small = client.Post(login.c_str(), std::string(64 * 1024, 'x'), "text/plain");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  EXPECT_EQ(service.requestsTo(login).back().body.size(), 64u * 1024u);
}

TEST(RequestRecord, KeepsTheNewestWithinItsNumberAndSize) {
  RequestLog log(3, 1000);
  auto request = [](std::string path, std::size_t bodyBytes = 0) {
    RequestRecord r;
    r.method = "POST";
    r.path = std::move(path);
    r.body.assign(bodyBytes, 'b');
    return r;
  };
  auto paths = [&log] {
    std::vector<std::string> out;
    for (const auto& r : log.all()) out.push_back(r.path);
    return out;
  };
  for (const char* path : {"/1", "/2", "/3", "/4", "/5"}) log.add(request(path));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/3", "/4", "/5"}));
  log.add(request("/big", 985));  // with /4 and /5 over the 1000 bytes
  EXPECT_EQ(paths(), (std::vector<std::string>{"/5", "/big"}));
  // The newest stays, however large.
  log.add(request("/huge", 5000));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/huge"}));
  EXPECT_EQ(log.to("/huge").size(), 1u);
  log.clear();
  for (const char* path : {"/a", "/b", "/c"}) log.add(request(path, 300));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/a", "/b", "/c"}));
}

// A fresh folder for one test, removed afterwards.
struct DataDir {
  std::filesystem::path path;
  explicit DataDir(const std::string& name)
      : path(std::filesystem::temp_directory_path() / ("zavik-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~DataDir() { std::filesystem::remove_all(path); }
  std::string read(const std::string& file) const {
    std::ifstream in(path / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  unsigned mode(const std::string& file) const {
    struct stat st {};
    return ::lstat((path / file).c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
};

TEST(DemoServiceLog, HoldsNoPasswordAndNoLineARequestWrote) {
  DataDir dir("request-log");
  // A log left readable by everyone is made the owner's.
  std::ofstream(dir.path / "requests.log") << "GET /earlier\n";
  std::filesystem::permissions(dir.path / "requests.log", std::filesystem::perms(0644));
  {
    DemoService service(dir.path);
    ASSERT_TRUE(service.start(0));
    testing::ServiceClient client(service.port());
    client.post(kAdmin + "user_self_new_savenodra28.php",
                {{"UserID", "writer1"}, {"Upassword", "Sekr1t-Reg"}, {"Upassword2", "Sekr1t-Reg"},
                 {"User_True", "Eve\nPOST /forged Upassword=forged\r\n"}});
    client.post(kAdmin + "reckon_new_savenodra28.php",
                {{"UserID", "demo"}, {"Upassword", "demo123"}, {"mycardid", "100000000000000001"},
                 {"mycardpass", "Sekr1t-Card"}});
    client.post(kAdmin + "mypass_savenodra28.php", {{"UserID", "demo"},
                                                    {"Upassword", "demo123"},
                                                    {"Upassword1", "Sekr1t-New"},
                                                    {"Upassword2", "Sekr1t-New"}});
    client.get("/sysadmin/useradmin/vpnlistnodra28.php?viewstr=" + expectedViewstr("demo", "demo123") +
               "&&viewuser=demo");
    client.get("/nodraclient28/top.htm?note=x%0AGET%20/forged%0D");
  }
  const std::string log = dir.read("requests.log");
  EXPECT_EQ(dir.mode("requests.log"), 0600u);
  for (const std::string& secret : {std::string("Sekr1t"), std::string("demo123"), expectedViewstr("demo", "demo123")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  std::vector<std::string> lines;
  for (std::istringstream in(log); !in.eof();) {
    std::string line;
    if (std::getline(in, line)) lines.push_back(line);
  }
  // The earlier line and one per request, each starting with its method.
  ASSERT_EQ(lines.size(), 6u) << log;
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_TRUE(lines[i].starts_with("POST /sysadmin/") || lines[i].starts_with("GET /")) << lines[i];
  EXPECT_NE(log.find("User_True=Eve\\nPOST /forged Upassword=forged\\r\\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Upassword=(hidden) Upassword2=(hidden)"), std::string::npos) << log;
  EXPECT_NE(log.find("mycardid=100000000000000001 mycardpass=(hidden)"), std::string::npos) << log;
  EXPECT_NE(log.find("vpnlistnodra28.php?viewstr=(hidden)&viewuser=demo"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /nodraclient28/top.htm?note=x\\nGET /forged\\r"), std::string::npos) << log;
}

TEST(DemoServiceData, FilesAreNeverWrittenThroughALink) {
  DataDir dir("no-links");
  std::ofstream(dir.path / "victim") << "keep";
  std::filesystem::create_symlink(dir.path / "victim", dir.path / "accounts.txt.tmp");
  std::filesystem::create_symlink(dir.path / "victim", dir.path / "requests.log");
  {
    DemoService service(dir.path);
    ASSERT_TRUE(service.start(0));
    EXPECT_EQ(testing::ServiceClient(service.port())
                  .post(kAdmin + "user_self_new_savenodra28.php",
                        {{"UserID", "linked1"}, {"Upassword", "Linked-99"}, {"Upassword2", "Linked-99"}})
                  .text,
              "ok");
  }
  EXPECT_EQ(dir.read("victim"), "keep");
  // The accounts file is a plain file of the owner's with the new account.
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path / "accounts.txt"));
  EXPECT_EQ(dir.mode("accounts.txt"), 0600u);
  EXPECT_NE(dir.read("accounts.txt").find("linked1"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path / "accounts.txt.tmp")));
  // The log that is a link is not written at all.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "requests.log"));
}

}  // namespace
}  // namespace zavik::server
