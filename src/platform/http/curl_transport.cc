// The libcurl transport. libcurl sends and receives; the program decides the proxy, the
// headers, the time limits and what counts as the answer's head.
#include "platform/http/curl_transport.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <new>
#include <optional>
#include <vector>

#include "platform/base/ascii.h"
#include "platform/http/curl_trace.h"
#include "platform/http/failure_text.h"
#include "platform/http/header_block.h"
#include "platform/http/tls_key_pair.h"

namespace platform::http {
namespace {

using Clock = std::chrono::steady_clock;

// The largest time libcurl takes in milliseconds (it keeps them in an int).
constexpr long kCurlMaxMilliseconds = INT_MAX;

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

void append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr)
    throw std::bad_alloc();
  // The grown list begins with the old one (or is a new one): ownership moves, nothing is freed.
  static_cast<void>(list.release());
  list.reset(grown);
}

// A part of a received header line: blanks go at the front, any white space (the line end
// among it) at the back.
std::string_view trim(std::string_view text) {
  return base::trim(text, base::kBlanks, base::kWhiteSpace);
}

bool isHeaderSafe(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// What one perform() call tracks while libcurl runs its callbacks.
struct Transfer {
  Transfer(const Request& q, ResponseReceiver& r, const Deadline& d, const TransportConfig& c,
           CURL* h)
      : request(q), receiver(r), deadline(d), config(c), handle(h) {}

  const Request& request;
  ResponseReceiver& receiver;
  const Deadline& deadline;
  const TransportConfig& config;
  CURL* handle;
  int attempts = 0;                  // times the request was about to go out
  std::size_t socketsAtAttempt = 0;  // sockets opened before the last attempt
  bool attemptReusedConnection = false;
  CurlTrace* trace = nullptr;  // set when the exchange is traced
  bool secure = false;
  Clock::time_point start = Clock::now();
  ResponseHead head;
  bool headDelivered = false;
  bool stoppedByReceiver = false;
  std::string cause;                   // set when a callback ends the transfer
  std::vector<curl_socket_t> sockets;  // opened for this transfer
  std::optional<Clock::time_point> tcpConnected;

  bool deliverHead() {
    headDelivered = true;
    if (receiver.head(head) == Flow::stop)
      stoppedByReceiver = true;
    return !stoppedByReceiver;
  }
};

// The overall limit names the part of the answer the transfer was waiting for.
std::string overallLimitCause(const Transfer& transfer) {
  return failureText(transfer.headDelivered ? FailureKind::overallLimitReadingBody
                                            : FailureKind::overallLimitAwaitingHead);
}

size_t onHeader(char* data, size_t size, size_t count, void* userdata) {
  auto& transfer = *static_cast<Transfer*>(userdata);
  const size_t length = size * count;
  if (transfer.headDelivered)
    return length;  // trailers
  const std::string_view line(data, length);
  try {
    if (line.starts_with("HTTP/")) {
      // A new status line: an informational answer before it is forgotten.
      transfer.head = ResponseHead{};
      const auto blank = line.find(' ');
      if (blank != std::string_view::npos)
        std::from_chars(line.data() + blank + 1, line.data() + line.size(), transfer.head.status);
    } else if (trim(line).empty()) {
      if (transfer.head.status >= 200 && !transfer.deliverHead())
        return 0;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      transfer.head.headers.push_back(
          {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
  } catch (const std::bad_alloc&) {
    transfer.cause = failureText(FailureKind::outOfMemory);
    return 0;
  }
  return length;
}

size_t onBody(char* data, size_t size, size_t count, void* userdata) {
  auto& transfer = *static_cast<Transfer*>(userdata);
  const size_t length = size * count;
  try {
    if (!transfer.headDelivered && !transfer.deliverHead())
      return 0;
    if (transfer.receiver.body({data, length}) == Flow::stop) {
      transfer.stoppedByReceiver = true;
      return 0;
    }
  } catch (const std::bad_alloc&) {
    transfer.cause = failureText(FailureKind::outOfMemory);
    return 0;
  }
  return length;
}

// libcurl sends a request again on its own when a connection ends without an answer (a reused
// one gone stale, or an HTTP/2 stream it takes for refused), up to five times. Only a GET whose
// last try went out on a reused connection may go again: a POST the server may have acted on
// is never repeated, and a request that died on a new connection would die again.
bool mayGoAgain(const Transfer& transfer) {
  return transfer.request.method == "GET" && transfer.attemptReusedConnection;
}

// Opens the sockets for libcurl so that the progress check can see when one is connected. A
// new connection after a try within one transfer is libcurl going again: refused here when it
// may not, before the server sees a connection.
curl_socket_t onOpenSocket(void* userdata, curlsocktype, curl_sockaddr* address) {
  auto& transfer = *static_cast<Transfer*>(userdata);
  if (transfer.attempts > 0 && !mayGoAgain(transfer)) {
    transfer.cause = failureText(FailureKind::notSentAgain);
    return CURL_SOCKET_BAD;
  }
  if (transfer.trace != nullptr)
    transfer.trace->trying(address->addr);
  const curl_socket_t fd =
      socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd != CURL_SOCKET_BAD)
    transfer.sockets.push_back(fd);
  return fd;
}

bool anySocketConnected(const Transfer& transfer) {
  for (const curl_socket_t fd : transfer.sockets) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
      return true;
  }
  return false;
}

// libcurl has one connect limit covering TCP and TLS together, and does not tell when the TCP
// part is done; the two separate limits and a deadline too long for CURLOPT_TIMEOUT_MS are
// enforced here instead. libcurl calls this at least once a second while a transfer waits, so
// the TLS limit starts up to a second late.
int onProgress(void* userdata, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
               curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(userdata);
  if (transfer.config.progress) {
    // libcurl reports a total of 0 until, and unless, a Content-Length arrives. A progress
    // report that runs out of memory is dropped: it must not end the transfer.
    try {
      transfer.config.progress->progress(
          {downloaded,
           downloadTotal > 0 ? std::optional<std::int64_t>(downloadTotal) : std::nullopt});
    } catch (const std::bad_alloc&) {
    }
  }
  const auto now = Clock::now();
  if (transfer.deadline.expired(now)) {
    transfer.cause = overallLimitCause(transfer);
    return 1;
  }
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  if (transfer.headDelivered || pretransfer > 0)
    return 0;  // connected (or reusing a connection), TLS handshake done
  const auto& config = transfer.config;
  if (!transfer.tcpConnected) {
    if (anySocketConnected(transfer)) {
      transfer.tcpConnected = now;
    } else if (config.connectLimit.count() > 0 && now - transfer.start > config.connectLimit) {
      transfer.cause = failureText(FailureKind::connectLimit, config.connectLimit);
      return 1;
    }
    return 0;
  }
  if (transfer.secure && config.tlsHandshakeLimit.count() > 0 &&
      now - *transfer.tcpConnected > config.tlsHandshakeLimit) {
    transfer.cause = failureText(FailureKind::tlsHandshakeLimit, config.tlsHandshakeLimit);
    return 1;
  }
  return 0;
}

// True when the TLS session of the handle's connection agreed on HTTP/2.
bool speaksHttp2(CURL* handle) {
  curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || session == nullptr ||
      session->backend != CURLSSLBACKEND_OPENSSL || session->internals == nullptr)
    return false;
  const unsigned char* alpn = nullptr;
  unsigned length = 0;
  SSL_get0_alpn_selected(static_cast<SSL*>(session->internals), &alpn, &length);
  return std::string_view(reinterpret_cast<const char*>(alpn), length) == "h2";
}

// Called each time libcurl is about to send the request, on a new or a reused connection; a
// second call is a try again (mayGoAgain). A header block too large for HTTP/2 would die on
// every try, so it is stopped before the first.
int onPrereq(void* userdata, char* remoteIp, char*, int remotePort, int) {
  auto& transfer = *static_cast<Transfer*>(userdata);
  if (transfer.trace != nullptr)
    transfer.trace->prerequest(remoteIp, remotePort);
  if (transfer.attempts++ > 0 && !mayGoAgain(transfer)) {
    transfer.cause = failureText(FailureKind::notSentAgain);
    return CURL_PREREQFUNC_ABORT;
  }
  transfer.attemptReusedConnection = transfer.sockets.size() == transfer.socketsAtAttempt;
  transfer.socketsAtAttempt = transfer.sockets.size();
  if (speaksHttp2(transfer.handle) &&
      http2HeaderBlockBound(transfer.request, transfer.config.userAgent) > kHttp2MaxHeaderBlock) {
    transfer.cause = failureText(FailureKind::requestHeadTooLarge);
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// What each new TLS connection of a transport gets: the client certificate and the trace.
struct TlsSetup {
  const TlsKeyPair* keyPair = nullptr;
  CurlTrace* trace = nullptr;
};

// Every TLS context passes here. libcurl logs the session secrets to the file that
// SSLKEYLOGFILE names, and with them a recording of the traffic shows the bearer token in
// clear, so the key-log callback goes; then the trace and the client certificate, if any.
CURLcode onSslContext(CURL*, void* context, void* userdata) {
  const auto& setup = *static_cast<const TlsSetup*>(userdata);
  auto* sslContext = static_cast<SSL_CTX*>(context);
  SSL_CTX_set_keylog_callback(sslContext, nullptr);
  if (setup.trace != nullptr)
    setup.trace->watchTls(sslContext);
  if (setup.keyPair != nullptr && !setup.keyPair->installInto(sslContext))
    return CURLE_SSL_CERTPROBLEM;
  return CURLE_OK;
}

// The request's header lines for libcurl. libcurl's own defaults (Accept, Expect, a form
// Content-Type) are switched off so that the server sees only what the program chose. Fails on
// a header that would break the request's head.
Expected<Ok, std::string> appendHeaders(const Request& request, Slist& lines) {
  for (const Header& header : request.headers) {
    if (header.name.empty() || !isHeaderSafe(header.name) || !isHeaderSafe(header.value) ||
        header.name.find(':') != std::string::npos)
      return unexpected(invalidHeaderText(header.name));
    append(lines, header.name + ": " + header.value);
  }
  if (!findHeader(request.headers, "Accept"))
    append(lines, "Accept:");
  append(lines, "Expect:");
  if (request.body && !findHeader(request.headers, "Content-Type"))
    append(lines, "Content-Type:");
  return Ok{};
}

// The cause of a failed curl_easy_perform: a callback's own, the overall limit when libcurl's
// copy of it ran out, else libcurl's message.
std::string failureCause(const Transfer& transfer, CURLcode code, const char* errorBuffer) {
  if (!transfer.cause.empty())
    return transfer.cause;
  if (code == CURLE_OPERATION_TIMEDOUT)
    return overallLimitCause(transfer);
  // libcurl reports a header line over its buffer's cap as running out of memory; before the
  // head is complete that buffer is what grows (our own allocations set their cause).
  if (code == CURLE_OUT_OF_MEMORY && !transfer.headDelivered)
    return failureText(FailureKind::responseHeadTooLarge);
  return errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
}

class CurlTransport final : public Transport {
 public:
  CurlTransport(CURL* handle, TransportConfig config, const std::vector<std::string>& resolvePins)
      : handle_(handle), config_(std::move(config)) {
    setStaticOptions();
    for (const std::string& pin : resolvePins)
      append(resolve_, pin);
    curl_easy_setopt(handle_, CURLOPT_RESOLVE, resolve_.get());
  }
  ~CurlTransport() override { curl_easy_cleanup(handle_); }
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Expected<Ok, TransportError> perform(const Request& request, const Deadline& deadline,
                                       ResponseReceiver& receiver) override;
  const HttpTrace* trace() const override { return config_.trace.get(); }

 private:
  Expected<Ok, TransportError> exchange(const Request& request, const Deadline& deadline,
                                        ResponseReceiver& receiver);
  void setStaticOptions();
  Expected<Ok, std::string> setRequestOptions(const Request& request, const Deadline& deadline,
                                              Slist& headers);
  Expected<Ok, std::string> setProxy(const Url& url);
  void setMethodAndBody(const Request& request);
  const char* caFile() const {
    return config_.trust.caFile.empty() ? nullptr : config_.trust.caFile.c_str();
  }
  const char* caDirectory() const {
    return config_.trust.caDirectory.empty() ? nullptr : config_.trust.caDirectory.c_str();
  }

  CURL* handle_;
  TransportConfig config_;
  std::unique_ptr<CurlTrace> trace_;
  TlsSetup tlsSetup_;
  Slist resolve_;
  std::string proxy_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

void CurlTransport::setStaticOptions() {
  curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle_, CURLOPT_USERAGENT,
                   config_.userAgent.empty() ? nullptr : config_.userAgent.c_str());
  curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION,
                   config_.version == HttpVersion::http2WhenOffered ? CURL_HTTP_VERSION_2TLS
                                                                    : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(handle_, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(handle_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Our own limits apply (onProgress); libcurl's 300 s default connect limit must not.
  curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, kCurlMaxMilliseconds);
  // The environment's proxy variables are read by the program, never by libcurl.
  curl_easy_setopt(handle_, CURLOPT_NOPROXY, "");
  // Verification is never switched off; the trust store replaces libcurl's built-in bundle.
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle_, CURLOPT_CAINFO, caFile());
  curl_easy_setopt(handle_, CURLOPT_CAPATH, caDirectory());
  curl_easy_setopt(handle_, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle_, CURLOPT_PROXY_CAINFO, caFile());
  curl_easy_setopt(handle_, CURLOPT_PROXY_CAPATH, caDirectory());
  if (config_.trace)
    trace_ = std::make_unique<CurlTrace>(config_.trace, handle_);
  tlsSetup_ = {config_.clientCertificate.get(), trace_.get()};
  curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
  curl_easy_setopt(handle_, CURLOPT_SSL_CTX_DATA, &tlsSetup_);
  curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(handle_, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
  curl_easy_setopt(handle_, CURLOPT_PREREQFUNCTION, onPrereq);
  curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
}

Expected<Ok, std::string> CurlTransport::setRequestOptions(const Request& request,
                                                           const Deadline& deadline,
                                                           Slist& headers) {
  if (request.url.scheme != "https" && request.url.scheme != "http")
    return unexpected(unsupportedSchemeText(request.url.scheme));
  if (auto proxy = setProxy(request.url); !proxy)
    return proxy;
  curl_easy_setopt(handle_, CURLOPT_URL, request.url.text.c_str());
  if (auto listed = appendHeaders(request, headers); !listed)
    return listed;
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers.get());
  setMethodAndBody(request);
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, curlTimeoutMilliseconds(deadline.remaining()));
  return Ok{};
}

Expected<Ok, std::string> CurlTransport::setProxy(const Url& url) {
  proxy_.clear();
  if (config_.proxy) {
    auto proxy = proxyFor(*config_.proxy, url);
    if (!proxy)
      return unexpected(std::move(proxy.error()));
    proxy_ = std::move(*proxy);
  }
  curl_easy_setopt(handle_, CURLOPT_PROXY, proxy_.c_str());
  return Ok{};
}

void CurlTransport::setMethodAndBody(const Request& request) {
  curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, nullptr);
  if (request.method == "GET" && !request.body) {
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    return;
  }
  const std::string_view body = request.body.value_or(std::string_view{});
  curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  // Never a null pointer: libcurl would then read the body from standard input.
  curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  if (request.method != "POST")
    curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
}

Expected<Ok, TransportError> CurlTransport::perform(const Request& request,
                                                    const Deadline& deadline,
                                                    ResponseReceiver& receiver) {
  ProgressListener* const progress = config_.progress.get();
  if (progress != nullptr)
    progress->begin();
  if (trace_)
    trace_->begin(request);
  auto result = exchange(request, deadline, receiver);
  if (progress != nullptr)
    progress->end();
  if (trace_)
    trace_->end(result ? nullptr : &result.error().cause);
  return result;
}

Expected<Ok, TransportError> CurlTransport::exchange(const Request& request,
                                                     const Deadline& deadline,
                                                     ResponseReceiver& receiver) {
  Transfer transfer(request, receiver, deadline, config_, handle_);
  transfer.trace = trace_.get();
  transfer.secure = request.url.scheme == "https";
  if (deadline.expired())
    return unexpected(TransportError{FailureStage::beforeHead, overallLimitCause(transfer)});
  Slist headers;
  if (auto set = setRequestOptions(request, deadline, headers); !set)
    return unexpected(TransportError{FailureStage::beforeHead, std::move(set.error())});
  if (trace_)
    trace_->proxy(proxy_, config_.proxy ? &*config_.proxy : nullptr, request.url);
  curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle_, CURLOPT_OPENSOCKETDATA, &transfer);
  curl_easy_setopt(handle_, CURLOPT_PREREQDATA, &transfer);
  errorBuffer_[0] = '\0';

  const CURLcode code = curl_easy_perform(handle_);
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
  if (transfer.stoppedByReceiver)
    return Ok{};
  if (code == CURLE_OK) {
    if (transfer.headDelivered)
      return Ok{};
    // libcurl can take a connection closed inside the header block for a complete answer.
    return unexpected(TransportError{FailureStage::beforeHead, failureText(FailureKind::headCut)});
  }
  return unexpected(
      TransportError{transfer.headDelivered ? FailureStage::body : FailureStage::beforeHead,
                     failureCause(transfer, code, errorBuffer_)});
}

}  // namespace

long curlTimeoutMilliseconds(std::optional<std::chrono::nanoseconds> remaining) {
  if (!remaining)
    return 0;
  // Rounded up without adding first: a limit near the largest count must not overflow.
  const std::int64_t nanoseconds = remaining->count();
  const std::int64_t ms = nanoseconds / 1'000'000 + (nanoseconds % 1'000'000 > 0 ? 1 : 0);
  return ms < kCurlMaxMilliseconds ? std::max<long>(static_cast<long>(ms), 1) : 0;
}

namespace {

// OpenSSL is told before libcurl starts it not to free its tables from an exit handler: the end
// of the process returns that memory for nothing, where the handler costs a short run such as
// the health check a twentieth of its instructions.
CURLcode startLibcurl() {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  return curl_global_init(CURL_GLOBAL_DEFAULT);
}

}  // namespace

Expected<std::unique_ptr<Transport>, std::string> CurlTransportFactory::make(
    const TransportConfig& config) {
  static const CURLcode initialised = startLibcurl();
  if (initialised != CURLE_OK)
    return unexpected(libraryStartText(curl_easy_strerror(initialised)));
  CURL* handle = curl_easy_init();
  if (handle == nullptr)
    return unexpected(libraryStartText(failureText(FailureKind::outOfMemory)));
  return std::unique_ptr<Transport>(std::make_unique<CurlTransport>(handle, config, resolvePins_));
}

std::string CurlTransportFactory::libraryVersions() const {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  std::string text = "libcurl/";
  text += info->version;
  if (info->ssl_version != nullptr)
    text += std::string(" ") + info->ssl_version;
  if (info->nghttp2_version != nullptr)
    text += std::string(" nghttp2/") + info->nghttp2_version;
  return text;
}

TransportFactory& curlTransports() {
  static CurlTransportFactory factory;
  return factory;
}

}  // namespace platform::http
