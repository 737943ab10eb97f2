// Request tracing for a libcurl handle: connection, TLS session, headers and timing of each
// transfer, told to an HttpTrace as they happen.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/proxy.h"
#include "platform/http/request_trace.h"
#include "platform/http/transport.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
struct sockaddr;

namespace platform::http {

class CurlTrace {
 public:
  // Makes `handle` report its headers and connections here (CURLOPT_VERBOSE with our own debug
  // callback, so libcurl itself writes nothing).
  CurlTrace(std::shared_ptr<const HttpTrace> trace, CURL* handle);
  CurlTrace(const CurlTrace&) = delete;
  CurlTrace& operator=(const CurlTrace&) = delete;

  const HttpTrace& trace() const { return *trace_; }

  // Follows the handshakes of the TLS connections that `context` makes.
  void watchTls(SSL_CTX* context);

  // A transfer of `request` starts.
  void begin(const Request& request);
  // The transfer to `url` goes through the proxy `proxyUrl`, or directly when it is empty;
  // `settings` are the proxy settings it was chosen from, null when the transport never uses
  // a proxy.
  void proxy(std::string_view proxyUrl, const ProxySettings* settings, const Url& url);
  // A new connection is being opened to `address`.
  void trying(const sockaddr& address);
  // The transfer is over; `failureCause` is null when it succeeded.
  void end(const std::string* failureCause);
  // A request is about to go out on the connection to `remoteIp`, new or reused (libcurl's
  // pre-request callback, which the transport owns).
  void prerequest(const char* remoteIp, int remotePort);

 private:
  static int onDebug(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
  static void onTlsInfo(const SSL* ssl, int where, int value);

  void connected();
  void tlsEstablished(const SSL* ssl);
  void tlsAlert(const SSL* ssl, int where, int value);

  std::shared_ptr<const HttpTrace> trace_;
  CURL* handle_;
  bool active_ = false;          // inside a transfer; TLS events outside one are not told
  bool newConnection_ = false;   // this transfer opened a socket
  bool connectedShown_ = false;  // the connection's line is out
  const SSL* lastSession_ = nullptr;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace platform::http
