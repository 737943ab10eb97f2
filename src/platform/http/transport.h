// How the program reaches HTTP servers: one request per call, the answer streamed to a receiver.
// The libcurl transports (curl_transport.h) do it for real; tests use a scripted fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/environment.h"
#include "platform/base/expected.h"
#include "platform/http/proxy.h"
#include "platform/http/url.h"

namespace platform::http {

class HttpTrace;
class TlsKeyPair;

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};
using Headers = std::vector<Header>;

// True when the header is called `name`, compared without regard to case.
bool hasName(const Header& header, std::string_view name);

// The value of the first header called `name` (compared without regard to case), or nullptr.
const std::string* findHeader(const Headers& headers, std::string_view name);

// One request as a transport sends it. The transport adds Host, the configured User-Agent,
// "Accept-Encoding: gzip" and, with a body, Content-Length; everything else is in `headers`.
struct Request {
  std::string method;  // "GET", "POST"
  Url url;
  Headers headers;
  std::optional<std::string_view> body;  // the bytes stay owned by the caller
};

struct ResponseHead {
  int status = 0;
  Headers headers;  // as received, in order; a gzip body arrives decompressed
};

// Whether a receiver wants the transfer to go on. A stop is not a failure.
enum class Flow { more, stop };

// Gets an answer: its head once, then its body in pieces, in order.
class ResponseReceiver {
 public:
  virtual ~ResponseReceiver() = default;
  virtual Flow head(const ResponseHead& head) = 0;
  virtual Flow body(std::string_view piece) = 0;
};

enum class FailureStage {
  beforeHead,  // no answer: name lookup, connection, TLS, proxy, time limits before the head
  body,        // the head arrived, then reading the body failed
};

struct TransportError {
  FailureStage stage;
  std::string cause;  // what went wrong, e.g. "Connection refused"; never holds credentials
};

// The end of an overall time limit, measured on the monotonic clock from a start. A limit of
// zero or less is no limit. Huge limits cannot overflow: the time left is the limit less the
// time elapsed.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  Deadline() = default;  // none
  Deadline(Clock::time_point start, std::int64_t limitNanoseconds)
      : start_(start), limit_(limitNanoseconds) {}

  bool isSet() const { return limit_ > 0; }
  std::int64_t limitNanoseconds() const { return limit_; }
  Clock::time_point start() const { return start_; }
  // The time left at `now`, never below zero; nothing when there is no limit.
  std::optional<std::chrono::nanoseconds> remaining(Clock::time_point now = Clock::now()) const;
  bool expired(Clock::time_point now = Clock::now()) const;

 private:
  Clock::time_point start_{};
  std::int64_t limit_ = 0;
};

// How far an exchange's answer has come, as the HTTP library counts it on the wire (a gzip body
// counts compressed).
struct TransferProgress {
  std::int64_t received = 0;          // body bytes so far
  std::optional<std::int64_t> total;  // from Content-Length, when the answer announces it
};

// Told how each exchange of a transport advances, on the thread that runs the exchange: begin
// once, then progress often (several times a second, and while the exchange waits), then end
// once, whether the exchange succeeded or not.
class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  virtual void begin() = 0;
  virtual void progress(const TransferProgress& progress) = 0;
  virtual void end() = 0;
};

// Performs exactly one HTTP exchange; it never follows redirects.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `request` and streams the answer to `receiver`. Succeeds once the body has ended or
  // the receiver stopped; fails with the stage the exchange had reached.
  virtual Expected<Ok, TransportError> perform(const Request& request, const Deadline& deadline,
                                               ResponseReceiver& receiver) = 0;
  // Where the exchanges are traced, or nullptr when they are not.
  virtual const HttpTrace* trace() const { return nullptr; }
};

enum class HttpVersion {
  http2WhenOffered,  // HTTP/2 offered through ALPN, HTTP/1.1 when the server declines
  http1Only,
};

// Where server certificates are checked against: SSL_CERT_FILE and SSL_CERT_DIR when set,
// else the system's hashed certificate directory.
struct TrustStore {
  std::string caFile;       // empty: none
  std::string caDirectory;  // empty: none

  static TrustStore fromEnvironment(const base::Environment& environment);
};

// How a transport connects. Server certificates are always verified. The program's own
// choices of these are made by the layer above (src/service/transports.h).
struct TransportConfig {
  HttpVersion version = HttpVersion::http1Only;
  std::optional<ProxySettings> proxy;                   // nothing: always a direct connection
  std::chrono::milliseconds connectLimit{0};            // TCP connection set-up; zero: none
  std::chrono::milliseconds tlsHandshakeLimit{0};       // zero: none
  std::shared_ptr<const TlsKeyPair> clientCertificate;  // presented when the server asks
  TrustStore trust;
  std::string userAgent;                       // empty: no User-Agent header
  std::shared_ptr<const HttpTrace> trace;      // when set, each exchange is told to it
  std::shared_ptr<ProgressListener> progress;  // when set, told how each exchange advances
};

class TransportFactory {
 public:
  virtual ~TransportFactory() = default;
  // A new transport with its own connections; fails only when the HTTP library cannot start.
  virtual Expected<std::unique_ptr<Transport>, std::string> make(const TransportConfig& config) = 0;
  // The libraries under the transports and their versions ("libcurl/8.5.0 OpenSSL/3.0.13 ..."),
  // for a trace to name; empty when there are none to name.
  virtual std::string libraryVersions() const { return {}; }
};

}  // namespace platform::http
