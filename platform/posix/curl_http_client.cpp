#include "platform/posix/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "util/codepage.h"
#include "util/percent_encoding.h"

namespace zavik::platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFormUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* kGetUserAgent = "iisuser_class";
constexpr const char* kAllowedProtocols = "http,https";

// Longest single wait for socket activity: how late a read time-out may be
// noticed. libcurl's own progress calls can be a second apart when the line
// is idle, too coarse for the 2 s time-outs of the form posts.
constexpr int kPollSliceMs = 50;

// Once connected, the whole reply must be in within this many read
// time-outs; with the connect cap this bounds the whole exchange.
constexpr long long kReplyWindowReadTimeouts = 2;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, SlistCleanup>;

// Keeps the easy handle attached to the multi handle for one scope; it must
// be detached before either is cleaned up.
class Attachment {
 public:
  Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    curl_multi_add_handle(multi_, easy_);
  }
  ~Attachment() { curl_multi_remove_handle(multi_, easy_); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

struct Request {
  std::string url;
  const char* userAgent = nullptr;
  bool followRedirects = false;
  int readTimeoutMs = kGetReadTimeoutMs;
  const std::string* formBody = nullptr;  // set: form POST, else GET
};

// What the callbacks see of a running transfer.
struct Transfer {
  std::size_t maxBody = kMaxBodyBytes;
  std::string body;
  bool tooLarge = false;
  bool connected = false;  // the read clock and the deadline run only once the connection is up
  Clock::time_point connectedAt;  // first connection: redirect hops do not restart the deadline
  Clock::time_point lastActivity = Clock::now();
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer->lastActivity = Clock::now();
  if (length > transfer->maxBody - transfer->body.size()) {
    transfer->tooLarge = true;
    return 0;  // anything but length aborts the transfer
  }
  transfer->body.append(data, length);
  return length;
}

std::size_t onHeader(char*, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = Clock::now();
  return size * count;
}

// Called once the connection is up, right before each request is sent
// (again for every redirect hop).
int onRequestReady(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->lastActivity = Clock::now();
  if (!transfer->connected) transfer->connectedAt = transfer->lastActivity;
  transfer->connected = true;
  return CURL_PREREQFUNC_OK;
}

HttpResult failure(int status, std::string error) {
  HttpResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}

// One exchange; the body in the result is still in the service code page.
HttpResult perform(const Request& request, const CurlHttpOptions& options) {
  initCurlOnce();
  EasyHandle easy(curl_easy_init());
  MultiHandle multi(curl_multi_init());
  if (!easy || !multi) return failure(0, "cannot create an HTTP transfer");

  Transfer transfer;
  transfer.maxBody = options.maxBodyBytes;
  const int readTimeoutMs = request.readTimeoutMs > 0 ? request.readTimeoutMs : kGetReadTimeoutMs;
  const int connectTimeoutMs = options.connectTimeoutMs > 0 ? options.connectTimeoutMs : kConnectTimeoutMs;
  const long long replyWindowMs = kReplyWindowReadTimeouts * static_cast<long long>(readTimeoutMs);
  char errorText[CURL_ERROR_SIZE] = {};

  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM: safe off the main thread
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
  // libcurl's own overall limit backs up the deadline checked below; it also
  // covers the time before the first connection is up.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(connectTimeoutMs + replyWindowMs));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onRequestReady);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  if (request.followRedirects) {
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  }

  HeaderList headers;
  if (request.formBody != nullptr) {
    curl_slist* list = nullptr;
    for (const char* line : {"Accept: text/html, */*", "Content-Type: application/x-www-form-urlencoded",
                             "Expect:"}) {  // no 100-continue round trip
      curl_slist* grown = curl_slist_append(list, line);
      if (grown == nullptr) {
        curl_slist_free_all(list);
        return failure(0, "out of memory");
      }
      list = grown;
    }
    headers.reset(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.formBody->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.formBody->data());
  }

  // Driven through a multi handle so the idle time and the deadline are
  // checked every kPollSliceMs, whatever libcurl's progress pace.
  const Attachment attachment(multi.get(), h);
  const auto readTimeout = std::chrono::milliseconds(readTimeoutMs);
  const auto replyWindow = std::chrono::milliseconds(replyWindowMs);
  CURLcode code = CURLE_OK;
  bool finished = false;
  bool timedOut = false;
  bool pastDeadline = false;
  std::string driverError;
  while (!finished) {
    int running = 0;
    CURLMcode mcode = curl_multi_perform(multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        code = message->data.result;
        finished = true;
      }
    }
    if (finished) break;
    if (mcode != CURLM_OK) {
      driverError = curl_multi_strerror(mcode);
      break;
    }
    if (running == 0) {
      driverError = "transfer ended without a result";
      break;
    }
    int waitMs = kPollSliceMs;
    if (transfer.connected) {
      const auto now = Clock::now();
      const auto idle = now - transfer.lastActivity;
      const auto sinceConnected = now - transfer.connectedAt;
      if (sinceConnected >= replyWindow) {
        pastDeadline = true;
        break;
      }
      if (idle >= readTimeout) {
        timedOut = true;
        break;
      }
      const auto left = std::min(readTimeout - idle, replyWindow - sinceConnected);
      waitMs = static_cast<int>(
          std::clamp<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1, kPollSliceMs));
    }
    int events = 0;
    mcode = curl_multi_poll(multi.get(), nullptr, 0, waitMs, &events);
    if (mcode != CURLM_OK) {
      driverError = curl_multi_strerror(mcode);
      break;
    }
    // Bytes on the connection: libcurl hands header lines over only once
    // they are complete, so a reply that arrives a byte at a time is seen
    // here first. The transfer's only socket is the connection's.
    if (events > 0 && transfer.connected) transfer.lastActivity = Clock::now();
  }

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const int statusCode = static_cast<int>(status);
  if (timedOut) return failure(statusCode, "no data for " + std::to_string(readTimeoutMs) + " ms");
  if (pastDeadline) {
    return failure(statusCode, "reply not complete " + std::to_string(replyWindowMs) + " ms after connecting");
  }
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    return failure(statusCode, "reply body larger than " + std::to_string(options.maxBodyBytes) + " bytes");
  }
  if (!driverError.empty()) return failure(statusCode, driverError);
  if (code != CURLE_OK) return failure(statusCode, errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
  if (statusCode >= 400) return failure(statusCode, "HTTP status " + std::to_string(statusCode));
  // Redirects of a form POST are never followed, and a GET ends on one only
  // when it could not follow it: either way the reply is not the document.
  if (statusCode >= 300) {
    return failure(statusCode, "HTTP status " + std::to_string(statusCode) + ", redirect not followed");
  }

  HttpResult result;
  result.ok = true;
  result.status = statusCode;
  result.body = std::move(transfer.body);
  return result;
}

}  // namespace

std::string encodeFormBody(const std::vector<FormField>& fields) {
  std::string body;
  for (const FormField& field : fields) {
    if (!body.empty()) body.push_back('&');
    body += util::percentEncode(util::toServiceCodePage(field.name));
    body.push_back('=');
    body += util::percentEncode(util::toServiceCodePage(field.value));
  }
  return body;
}

std::string encodeRequestUrl(std::string_view url) {
  const std::string bytes = util::toServiceCodePage(url);
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out += util::percentEncode(std::string_view(&ch, 1));
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : options_(options) { initCurlOnce(); }

HttpResult CurlHttpClient::postForm(const std::string& url, const std::vector<FormField>& fields,
                                    int readTimeoutMs) {
  const std::string body = encodeFormBody(fields);
  Request request;
  request.url = encodeRequestUrl(url);
  request.userAgent = kFormUserAgent;
  request.followRedirects = false;
  request.readTimeoutMs = readTimeoutMs;
  request.formBody = &body;
  HttpResult result = perform(request, options_);
  if (result.ok) result.body = util::fromServiceCodePage(result.body);
  return result;
}

HttpResult CurlHttpClient::fetch(const std::string& url) {
  Request request;
  request.url = encodeRequestUrl(url);
  request.userAgent = kGetUserAgent;
  request.followRedirects = true;
  request.readTimeoutMs = options_.getReadTimeoutMs;
  HttpResult result = perform(request, options_);
  if (result.ok) result.body = util::fromServiceCodePage(result.body);
  return result;
}

std::string CurlHttpClient::get(const std::string& url) {
  HttpResult result = fetch(url);
  return result.ok ? std::move(result.body) : std::string();
}

}  // namespace zavik::platform::posix
