/*
 * Runs the demo account service over HTTP. start binds the server and runs it on its own thread;
 * every GET or POST goes through handle, which logs the request, applies any fault set for its
 * path, then calls the script registered for the path and sends the reply converted to the service
 * code page. Scripts are registered once by the constructor, with "_en" and "_tw" copies where
 * asked. The mutex guards faults, the check reply, the list-key switch and the stop flag, while
 * the account store locks itself. A pre-routing hook refuses bodies that are unannounced or too
 * large before they are read.
 */
#include "server/demo_service.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "server/connection_drop.h"
#include "server/pages.h"
#include "util/codepage.h"

namespace zavik::server {
namespace {

constexpr const char* kContentType = "text/html; charset=GBK";
constexpr int kWorkerThreads = 16;
// The largest request body taken, of any content type (the client's forms
// are a few hundred bytes).
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// The order gives the three paths registered for each language-aware script.
const std::pair<const char*, Lang> kVariants[] = {{"", Lang::zh}, {"_en", Lang::en}, {"_tw", Lang::tw}};

// "/a/b.php" + "_en" -> "/a/b_en.php"
std::string variantPath(const std::string& path, const char* suffix) {
  // rfind takes the last ".php", so only the final extension receives the suffix.
  const std::size_t dot = path.rfind(".php");
  return path.substr(0, dot) + suffix + path.substr(dot);
}

RequestRecord recordOf(const httplib::Request& req) {
  RequestRecord record;
  record.method = req.method;
  record.path = req.path;
  // The query is taken from the raw target after '?', and kept as sent besides the parsed fields.
  if (const std::size_t q = req.target.find('?'); q != std::string::npos) {
    record.query = req.target.substr(q + 1);
    record.queryFields = parseUrlEncoded(record.query);
  }
  for (const auto& [name, value] : req.headers) record.headers.emplace_back(name, value);
  record.body = req.body;
  record.remoteAddress = req.remote_addr;
  // Only URL-encoded bodies are parsed into form fields; any other body is kept only as raw text.
  if (record.header("Content-Type").find("application/x-www-form-urlencoded") != std::string::npos) {
    record.form = parseUrlEncoded(req.body);
  }
  return record;
}

// The status that refuses a request before its body is read: a body larger
// than the service takes (413), or one whose size is not announced in
// Content-Length (chunked, or a POST without it: 411), so that no body is
// ever held beyond kMaxBodyBytes. 0 when the request may be read.
int bodyRefusal(const httplib::Request& req) {
  // Any Transfer-Encoding header is refused, not only chunked, since its body length is unknown
  // before reading.
  if (req.has_header("Transfer-Encoding")) return 411;
  if (!req.has_header("Content-Length")) {
    // The methods whose body the HTTP library reads to the end of the stream.
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE", "PRI"})
      if (req.method == method) return 411;
    return 0;
  }
  const std::string length = req.get_header_value("Content-Length");
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), value);
  if (ec != std::errc() || end != length.data() + length.size()) return 400;
  // "12abc" stops before the end and gives 400; 65536 bytes (64 KiB) is still taken, 65537 gives
  // 413.
  return value > kMaxBodyBytes ? 413 : 0;
}

}  // namespace

DemoService::DemoService(std::filesystem::path dataDir) {
  if (!dataDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    // Attached before the endpoints are registered, so the first request already sees the saved
    // accounts.
    accounts_.attachFile(dataDir / "accounts.txt");
    if (!log_.mirrorTo(dataDir / "requests.log"))
      std::fprintf(stderr, "zavik-demo-server: cannot write %s; requests are not logged\n",
                   (dataDir / "requests.log").c_str());
  }
  registerEndpoints();
}

DemoService::~DemoService() { stop(); }

// Used both for the page links and for the check reply, so it must be the address clients reach.
std::string DemoService::host() const { return address_ + ":" + std::to_string(port_); }

std::string DemoService::url(std::string_view path) const { return "http://" + host() + std::string(path); }

void DemoService::addScript(const std::string& path, Handler handler, bool langVariants) {
  if (!langVariants) {
    // Registered once, as the zh variant.
    scripts_[path] = {std::move(handler), Lang::zh};
    return;
  }
  // The handler is copied into each of the three paths, each with its own Lang.
  for (const auto& [suffix, lang] : kVariants) scripts_[variantPath(path, suffix)] = {handler, lang};
}

DemoService::Reply DemoService::listDocument(const RequestRecord& request,
                                             const std::string& document) const {
  bool check = false;
  {
    std::lock_guard lock(mutex_);
    check = checkListKeys_;
  }
  // A mismatch still answers 200, but with an empty document instead of the list.
  if (check && !accounts_.viewstrMatches(request.queryField("viewuser"), request.queryField("viewstr"))) {
    return {200, ""};
  }
  return {200, document};
}

void DemoService::registerEndpoints() {
  const std::string admin = "/sysadmin/useradmin/";
  const std::string games = "/sysadmin/gameapi/";

  addScript(admin + "netchecknodra28.php", [this](const RequestRecord& r, Lang) {
    std::lock_guard lock(mutex_);
    // The reply is read under the mutex because setCheckReply may change it from another thread.
    return Reply{200, checkReplyText(checkReply_, host(), r.remoteAddress)};
  });
  addScript(
      admin + "userchecknodra28.php",
      [this](const RequestRecord& r, Lang lang) {
        return Reply{200, accounts_.login(r.field("UserID"), r.field("Upassword"), lang)};
      },
      true);
  addScript(
      admin + "datechecknodra28.php",
      [this](const RequestRecord& r, Lang lang) {
        return Reply{200, accounts_.validity(r.field("UserID"), r.field("Upassword"), lang)};
      },
      true);
  addScript(
      admin + "vpnlistnodra28.php",
      [this](const RequestRecord& r, Lang lang) { return listDocument(r, catalogueDocument(lang, false, linePrefix_)); },
      true);
  addScript(
      admin + "flushvpnlistnodra28.php",
      [this](const RequestRecord& r, Lang lang) { return listDocument(r, catalogueDocument(lang, true, linePrefix_)); },
      true);
  addScript(
      games + "routelistnodra28.php",
      [this](const RequestRecord& r, Lang lang) { return listDocument(r, routeListDocument(lang)); }, true);
  addScript(admin + "statuschecknodra28.php", [this](const RequestRecord& r, Lang) {
    return Reply{200, accounts_.heartbeat(r.field("username"))};
  });
  addScript(admin + "ipchecknodra28.php", [this](const RequestRecord& r, Lang) {
    // The account and its checkcode are checked before the line is looked up, so a bad account
    // answers "error" whatever line is asked.
    if (!accounts_.lineCheckAllowed(r.field("username"), r.field("Upassword"), r.field("checkcode"))) {
      return Reply{200, "error"};
    }
    const DemoLine* line = findLine(r.field("serverip"), linePrefix_);
    return Reply{200, line == nullptr ? "error" : lineCheckReply(*line)};
  });
  addScript(admin + "user_self_new_savenodra28.php", [this](const RequestRecord& r, Lang) {
    return Reply{200, accounts_.registerAccount(r.form)};
  });
  addScript(admin + "reckon_new_savenodra28.php", [this](const RequestRecord& r, Lang) {
    return Reply{200, accounts_.topUp(r.field("UserID"), r.field("Upassword"), r.field("mycardid"),
                                      r.field("mycardpass"))};
  });
  addScript(admin + "mypass_savenodra28.php", [this](const RequestRecord& r, Lang) {
    return Reply{200, accounts_.changePassword(r.field("UserID"), r.field("Upassword"), r.field("Upassword1"),
                                               r.field("Upassword2"))};
  });
  for (const auto& path : pagePaths()) {
    // path is captured by value, since the loop variable does not outlive the loop; an unknown
    // page gives an empty body.
    addScript(path, [this, path](const RequestRecord&, Lang) {
      return Reply{200, pageHtml(path, host()).value_or("")};
    });
  }
}

bool DemoService::start(int port, std::string address) {
  // A running service is not restarted; stop() must come first.
  if (server_) return false;
  address_ = std::move(address);
  auto server = std::make_unique<httplib::Server>();
  server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // Idle keep-alive connections hold a worker; keep that short so stop() is quick.
  server->set_keep_alive_timeout(1);
  // Address reuse for quick restarts, but no SO_REUSEPORT (the library's
  // default): a second service on a taken port must fail, not share it.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Bodies are capped before they are read, whatever their content type.
  server->set_payload_max_length(kMaxBodyBytes);
  server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const int refusal = bodyRefusal(req);
    if (refusal == 0) return httplib::Server::HandlerResponse::Unhandled;
    // Recorded without its body, which is never read; the connection ends,
    // since the unread body would follow on it.
    log_.add(recordOf(req));
    res.status = refusal;
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server->Get(".*", handler);
  server->Post(".*", handler);

  // Port 0 takes any free port and returns its number; a failed bind gives -1, and both failures
  // return false.
  const int bound =
      port == 0 ? server->bind_to_any_port(address_) : (server->bind_to_port(address_, port) ? port : -1);
  if (bound <= 0) return false;
  port_ = bound;
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = false;
  }
  server_ = std::move(server);
  // Shared with the thread so the wait below also ends when listening returns at once, instead of
  // waiting forever for is_running.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([srv = server_.get(), finished] {
    // The HTTP library writes without MSG_NOSIGNAL: a client that hung up
    // would raise SIGPIPE. Blocking it here (the workers inherit the mask)
    // turns that into a plain write error without touching the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    srv->listen_after_bind();
    *finished = true;
  });
  // stop() only works once the accept loop runs.
  while (!server_->is_running() && !*finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void DemoService::stop() {
  // Calling stop twice, or before start, does nothing.
  if (!server_) return;
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  // The flag is set under the mutex before the notify, so a stalled handler's predicate sees it
  // and releases its worker at once.
  stopping_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

void DemoService::setFault(const std::string& path, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[path] = std::move(fault);
}

void DemoService::clearFault(const std::string& path) {
  std::lock_guard lock(mutex_);
  faults_.erase(path);
}

void DemoService::clearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void DemoService::setCheckReply(const CheckReply& reply) {
  std::lock_guard lock(mutex_);
  checkReply_ = reply;
}

CheckReply DemoService::checkReply() const {
  std::lock_guard lock(mutex_);
  return checkReply_;
}

void DemoService::setCheckListKeys(bool on) {
  std::lock_guard lock(mutex_);
  checkListKeys_ = on;
}

bool DemoService::takeFault(const std::string& path, Fault& fault) {
  std::lock_guard lock(mutex_);
  const auto it = faults_.find(path);
  if (it == faults_.end()) return false;
  fault = it->second;
  // times 0 (or below) keeps the fault for every request; a positive count removes it after that
  // many: with times 2, two requests get the fault and the third is served normally.
  if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
  return true;
}

void DemoService::handle(const httplib::Request& req, httplib::Response& res) {
  RequestRecord record = recordOf(req);
  // Logged before faults are applied, so faulted requests appear in the log too.
  log_.add(record);

  Fault fault;
  if (takeFault(record.path, fault)) {
    switch (fault.kind) {
      case Fault::Kind::serverError:
        res.status = 500;
        return;
      case Fault::Kind::drop:
        if (dropConnection(req.local_port, req.remote_addr, req.remote_port)) return;
        // Socket not found (no /proc): the nearest thing is a failed exchange.
        res.status = 500;
        res.set_header("Connection", "close");
        return;
      case Fault::Kind::body:
        // A raw body is sent byte for byte; otherwise it is converted like any script reply.
        res.set_content(fault.raw ? fault.body : util::toServiceCodePage(fault.body), kContentType);
        return;
      case Fault::Kind::redirect:
        res.set_redirect(fault.body, 302);
        res.set_content("<html><body>Moved</body></html>", kContentType);
        return;
      case Fault::Kind::stall: {
        std::unique_lock lock(mutex_);
        // Waits stallMs or until stop; then falls through to the normal reply for the path.
        stopping_.wait_for(lock, std::chrono::milliseconds(fault.stallMs), [this] { return stopRequested_; });
        break;
      }
    }
  }

  const auto script = scripts_.find(record.path);
  if (script == scripts_.end()) {
    res.status = 404;
    res.set_content(util::toServiceCodePage("<html><body>404 未找到</body></html>"), kContentType);
    return;
  }
  // The second member is the Lang of the variant path that was matched.
  const Reply reply = script->second.first(record, script->second.second);
  res.status = reply.status;
  res.set_content(util::toServiceCodePage(reply.text), kContentType);
}

}  // namespace zavik::server
