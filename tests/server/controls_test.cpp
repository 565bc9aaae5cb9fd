// The test controls of the service: faults per path, the request log, and
// starting and stopping.
#include <gtest/gtest.h>

#include <future>

#include "service_client.h"

namespace zavik::server {
namespace {

using testing::ServiceTest;

// The login script and a demo form whose normal reply, "到期时间:2027-12-31", is what every fault is
// compared against.
const std::string kLogin = "/sysadmin/useradmin/userchecknodra28.php";
const testing::Form kDemo = {{"UserID", "demo"}, {"Upassword", "demo123"}};

// serverError gives 500 with an empty body, and drop gives no reply at all (ok false, status 0).
// answer replaces the text under status 200, answerRaw's bytes are read through the service code
// page, and stall delays but keeps the normal reply. redirect gives 302 with a short body. Each
// setFault on the path replaces the previous fault, as the loop relies on.
TEST_F(ServiceTest, FaultsChangeTheAnswerOfOnePathOnly) {
  struct Case {
    Fault fault;
    bool replied;
    int status;
    std::string text;
  };
  const Case cases[] = {
      {Fault::serverError(), true, 500, ""},           {Fault::drop(), false, 0, ""},
      {Fault::answer("Error"), true, 200, "Error"},    {Fault::answer("剩余天数:1"), true, 200, "剩余天数:1"},
      {Fault::answerRaw("\xB0\xA1"), true, 200, "啊"}, {Fault::stall(50), true, 200, "到期时间:2027-12-31"},
      {Fault::redirect("/nodraclient/help.htm"), true, 302, "<html><body>Moved</body></html>"},
  };
  for (const auto& c : cases) {
    service.setFault(kLogin, c.fault);
    const auto answer = post(kLogin, kDemo);
    EXPECT_EQ(answer.ok, c.replied) << static_cast<int>(c.fault.kind);
    EXPECT_EQ(answer.status, c.status) << static_cast<int>(c.fault.kind);
    EXPECT_EQ(answer.text, c.text) << static_cast<int>(c.fault.kind);
    // Other paths and language variants are not affected.
    EXPECT_EQ(post("/sysadmin/useradmin/userchecknodra28_en.php", kDemo).text, "Expire date:2027-12-31");
  }
  // Clearing the one path's fault brings back the normal reply.
  service.clearFault(kLogin);
  EXPECT_EQ(post(kLogin, kDemo).text, "到期时间:2027-12-31");
}

// A bare httplib client shows that a dropped request ends in a transport error and gets no HTTP
// status at all.
TEST_F(ServiceTest, DroppedConnectionGetsNoBytesAtAll) {
  service.setFault(kLogin, Fault::drop());
  httplib::Client client("127.0.0.1", service.port());
  const auto result =
      client.Post(kLogin.c_str(), "UserID=demo&Upassword=demo123", "application/x-www-form-urlencoded");
  EXPECT_FALSE(result);
  EXPECT_NE(result.error(), httplib::Error::Success);
  // The service keeps serving afterwards.
  service.clearFaults();
  EXPECT_EQ(post(kLogin, kDemo).status, 200);
}

// serverError(2) fails the first two requests only; the third gets the normal 200.
TEST_F(ServiceTest, FaultWithACountAppliesToThatManyRequests) {
  service.setFault(kLogin, Fault::serverError(2));
  EXPECT_EQ(post(kLogin, kDemo).status, 500);
  EXPECT_EQ(post(kLogin, kDemo).status, 500);
  EXPECT_EQ(post(kLogin, kDemo).status, 200);
}

// A fault also answers on a path with no page behind it; once faults are cleared, the same path
// gives 404.
TEST_F(ServiceTest, FaultsApplyToUnknownPathsToo) {
  service.setFault("/nowhere", Fault::answer("here"));
  EXPECT_EQ(get("/nowhere").text, "here");
  service.clearFaults();
  EXPECT_EQ(get("/nowhere").status, 404);
}

// The 600000 ms stall would outlast the test, so the request runs on another thread via
// std::async. waitForRequests confirms it was logged while still stalled, and only then is stop
// called.
TEST(DemoServiceStall, StalledRequestIsLoggedAtOnceAndReleasedByStop) {
  DemoService service;
  ASSERT_TRUE(service.start(0));
  service.setFault(kLogin, Fault::stall(600000));
  auto pending = std::async(std::launch::async, [port = service.port()] {
    return testing::ServiceClient(port).post(kLogin, kDemo);
  });
  ASSERT_TRUE(service.waitForRequests(kLogin, 1));
  // Stop does not wait out the stall: the stalled request is answered.
  service.stop();
  const auto answer = pending.get();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "到期时间:2027-12-31");
}

// The log keeps arrival order and the form pairs in sent order, decoded. Header lookup by name
// works in either case. The query is kept both raw and per field, and the GBK-encoded viewuser
// comes back as Chinese text.
TEST_F(ServiceTest, RequestLogRecordsWhatArrived) {
  ASSERT_TRUE(post(kLogin, {{"UserID", "张三"}, {"Upassword", "a b&c=d"}}).ok);
  httplib::Client client("127.0.0.1", service.port());
  client.set_default_headers({{"User-Agent", "iisuser_class"}});
  ASSERT_TRUE(client.Get("/sysadmin/useradmin/vpnlistnodra28_en.php?viewstr=abc&&viewuser=%D5%C5%C8%FD"));

  const auto all = service.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].method, "POST");
  EXPECT_EQ(all[0].path, kLogin);
  ASSERT_EQ(all[0].form.size(), 2u);
  EXPECT_EQ(all[0].form[0], (std::pair<std::string, std::string>{"UserID", "张三"}));
  EXPECT_EQ(all[0].form[1], (std::pair<std::string, std::string>{"Upassword", "a b&c=d"}));
  EXPECT_EQ(all[0].header("content-type"), "application/x-www-form-urlencoded");

  EXPECT_EQ(all[1].method, "GET");
  EXPECT_EQ(all[1].path, "/sysadmin/useradmin/vpnlistnodra28_en.php");
  EXPECT_EQ(all[1].query, "viewstr=abc&&viewuser=%D5%C5%C8%FD");
  EXPECT_EQ(all[1].queryField("viewstr"), "abc");
  EXPECT_EQ(all[1].queryField("viewuser"), "张三");
  EXPECT_EQ(all[1].header("User-Agent"), "iisuser_class");

  EXPECT_EQ(service.requestsTo(kLogin).size(), 1u);
  service.clearRequests();
  EXPECT_TRUE(service.requests().empty());
}

// A second start on a running service fails, and another service cannot take the first one's port.
// stop may be called twice. Afterwards nothing answers on the old port.
TEST(DemoServiceLifecycle, PortInUseIsReportedAndStopIsIdempotent) {
  DemoService first;
  ASSERT_TRUE(first.start(0));
  EXPECT_FALSE(first.start(0)) << "already running";
  DemoService second;
  EXPECT_FALSE(second.start(first.port()));
  first.stop();
  first.stop();
  EXPECT_FALSE(testing::ServiceClient(first.port()).get("/nodraclient/gg.htm").ok);
}

}  // namespace
}  // namespace zavik::server
