#pragma once
// Talks to an in-process DemoService over real HTTP on 127.0.0.1, the way
// the client does: form values percent-encoded in the service code page,
// bodies read back from it.
#include <httplib.h>

#include <string>
#include <utility>
#include <vector>

#include "server/demo_service.h"
#include "util/codepage.h"
#include "util/percent_encoding.h"

namespace zavik::server::testing {

using Form = std::vector<std::pair<std::string, std::string>>;

// UTF-8 field values -> "a=..&b=.." with GBK bytes percent-encoded.
inline std::string encodeForm(const Form& form) {
  std::string body;
  for (const auto& [name, value] : form) {
    if (!body.empty()) body.push_back('&');
    body +=
        util::percentEncode(util::toServiceCodePage(name)) + "=" + util::percentEncode(util::toServiceCodePage(value));
  }
  return body;
}

struct Answer {
  bool ok = false;  // a reply arrived
  int status = 0;
  std::string raw;   // body bytes as sent
  std::string text;  // body decoded to UTF-8
};

class ServiceClient {
 public:
  explicit ServiceClient(int port) : client_("127.0.0.1", port) {
    client_.set_read_timeout(std::chrono::seconds(30));
    client_.set_keep_alive(false);
  }

  Answer get(const std::string& target) { return convert(client_.Get(target.c_str())); }
  Answer post(const std::string& path, const Form& form) {
    return convert(client_.Post(path.c_str(), encodeForm(form), "application/x-www-form-urlencoded"));
  }

 private:
  static Answer convert(const httplib::Result& result) {
    Answer answer;
    if (!result) return answer;
    answer.ok = true;
    answer.status = result->status;
    answer.raw = result->body;
    answer.text = util::fromServiceCodePage(result->body);
    return answer;
  }

  httplib::Client client_;
};

}  // namespace zavik::server::testing

#include <gtest/gtest.h>

namespace zavik::server::testing {

// A running service on a free port and a client for it.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.start(0)); }

  Answer get(const std::string& target) { return ServiceClient(service.port()).get(target); }
  Answer post(const std::string& path, const Form& form) {
    return ServiceClient(service.port()).post(path, form);
  }

  DemoService service;
};

}  // namespace zavik::server::testing
