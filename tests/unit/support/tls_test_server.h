// A small HTTPS (or plain HTTP) server on 127.0.0.1 for transport tests: scripted raw replies, a
// record of what each client sent, offered in ALPN and presented as its certificate chain.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_pki.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace norvane::testing {

struct ServerReply {
  std::string bytes;  // written as they are: status line, headers, body
  enum class Then { keepAlive, close, stall } then = Then::keepAlive;
  bool stallFirst = false;  // wait until the server stops, never writing `bytes`
};

struct ServerSeen {
  std::string head;  // request line and headers, up to and including the blank line
  std::string body;
  int connection = 0;                    // which connection (1, 2, ...) carried it
  std::string alpnOffer;                 // protocols the client offered, comma-separated
  std::vector<std::string> clientChain;  // common names of the client's certificates
};

class TlsTestServer {
 public:
  enum class Mode {
    tls,
    plain,   // HTTP without TLS, e.g. to stand in for a proxy
    silent,  // accepts TCP, then never answers
  };
  explicit TlsTestServer(const TestIdentity& identity, Mode mode = Mode::tls,
                         bool askForClientCertificate = false);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;
  void reply(ServerReply reply);
  std::vector<ServerSeen> seen() const;
  int connections() const;

 private:
  void acceptLoop();
  void serve(int fd, int connection);
  bool waitForStop(std::chrono::milliseconds limit);

  Mode mode_;
  SSL_CTX* context_ = nullptr;
  int listenFd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::deque<ServerReply> replies_;
  std::vector<ServerSeen> seen_;
  std::vector<int> openFds_;
  int connections_ = 0;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A plain HTTP reply with Content-Length.
std::string httpReply(int status, const std::string& body,
                      const std::vector<std::string>& headers = {});

}  // namespace norvane::testing
