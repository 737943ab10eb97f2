// The in-process HTTPS test server: one thread per connection, stopped by shutting sockets down.
#include "support/tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace norvane::testing {
namespace {

int alpnSelect(SSL* ssl, const unsigned char** out, unsigned char* outLength,
               const unsigned char* in, unsigned inLength, void*) {
  std::string offer;
  bool http11 = false;
  for (unsigned i = 0; i < inLength;) {
    const unsigned length = in[i];
    const std::string protocol(reinterpret_cast<const char*>(in + i + 1), length);
    offer += (offer.empty() ? "" : ",") + protocol;
    if (protocol == "http/1.1") {
      *out = in + i + 1;
      *outLength = static_cast<unsigned char>(length);
      http11 = true;
    }
    i += 1 + length;
  }
  SSL_set_app_data(ssl, new std::string(offer));
  return http11 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
}

int acceptAnyCertificate(int, X509_STORE_CTX*) {
  return 1;
}

}  // namespace

std::string httpReply(int status, const std::string& body,
                      const std::vector<std::string>& headers) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
  for (const std::string& header : headers)
    reply += header + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return reply;
}

TlsTestServer::TlsTestServer(const TestIdentity& identity, Mode mode, bool askForClientCertificate)
    : mode_(mode) {
  // A client that hangs up must not end the test process while the server writes.
  std::signal(SIGPIPE, SIG_IGN);
  context_ = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(context_, identity.certificate());
  SSL_CTX_use_PrivateKey(context_, identity.key());
  SSL_CTX_set_alpn_select_cb(context_, alpnSelect, nullptr);
  if (askForClientCertificate)
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, acceptAnyCertificate);

  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test server: cannot listen");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TlsTestServer::~TlsTestServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : openFds_)
      shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  shutdown(listenFd_, SHUT_RDWR);
  acceptor_.join();
  for (std::thread& worker : workers_)
    worker.join();
  close(listenFd_);
  SSL_CTX_free(context_);
}

std::string TlsTestServer::url(const std::string& path) const {
  return std::string(mode_ == Mode::plain ? "http" : "https") +
         "://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsTestServer::reply(ServerReply reply) {
  std::lock_guard lock(mutex_);
  replies_.push_back(std::move(reply));
}

std::vector<ServerSeen> TlsTestServer::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

int TlsTestServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool TlsTestServer::waitForStop(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return stopped_.wait_for(lock, limit, [this] { return stopping_; });
}

void TlsTestServer::acceptLoop() {
  for (;;) {
    const int fd = accept(listenFd_, nullptr, nullptr);
    std::lock_guard lock(mutex_);
    if (fd < 0 || stopping_) {
      if (fd >= 0)
        close(fd);
      return;
    }
    openFds_.push_back(fd);
    const int connection = ++connections_;
    workers_.emplace_back([this, fd, connection] { serve(fd, connection); });
  }
}

void TlsTestServer::serve(int fd, int connection) {
  if (mode_ == Mode::silent) {
    waitForStop(std::chrono::hours(1));
    return;
  }
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, fd);
  const bool plain = mode_ == Mode::plain;
  const bool handshaken = plain || SSL_accept(ssl) == 1;
  const auto readSome = [&](char* into, int size) {
    return plain ? static_cast<int>(read(fd, into, static_cast<std::size_t>(size)))
                 : SSL_read(ssl, into, size);
  };
  const auto writeAll = [&](const std::string& bytes) {
    if (plain)
      return static_cast<void>(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
  };
  ServerSeen base;
  base.connection = connection;
  if (auto* offer = static_cast<std::string*>(SSL_get_app_data(ssl))) {
    base.alpnOffer = *offer;
    delete offer;
    SSL_set_app_data(ssl, nullptr);
  }
  if (handshaken) {
    if (X509* leaf = SSL_get1_peer_certificate(ssl)) {
      base.clientChain.push_back(commonName(leaf));
      X509_free(leaf);
      STACK_OF(X509)* rest = SSL_get_peer_cert_chain(ssl);
      for (int i = 0; rest != nullptr && i < sk_X509_num(rest); ++i)
        base.clientChain.push_back(commonName(sk_X509_value(rest, i)));
    }
    std::string pending;
    char buffer[16384];
    for (;;) {
      // Read one request: the head, then a body of Content-Length bytes.
      std::size_t headEnd;
      while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        const int n = readSome(buffer, sizeof buffer);
        if (n <= 0)
          goto done;
        pending.append(buffer, static_cast<std::size_t>(n));
      }
      ServerSeen seen = base;
      seen.head = pending.substr(0, headEnd + 4);
      pending.erase(0, headEnd + 4);
      std::size_t bodyLength = 0;
      for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
        if (const auto at = seen.head.find(name); at != std::string::npos)
          bodyLength = std::stoul(seen.head.substr(at + std::string(name).size()));
      }
      while (pending.size() < bodyLength) {
        const int n = readSome(buffer, sizeof buffer);
        if (n <= 0)
          goto done;
        pending.append(buffer, static_cast<std::size_t>(n));
      }
      seen.body = pending.substr(0, bodyLength);
      pending.erase(0, bodyLength);
      ServerReply reply{httpReply(500, "no reply scripted"), ServerReply::Then::close};
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(seen));
        if (!replies_.empty()) {
          reply = std::move(replies_.front());
          replies_.pop_front();
        }
      }
      if (reply.stallFirst) {
        waitForStop(std::chrono::hours(1));
        break;
      }
      writeAll(reply.bytes);
      if (reply.then == ServerReply::Then::stall)
        waitForStop(std::chrono::hours(1));
      if (reply.then != ServerReply::Then::keepAlive)
        break;
    }
  done:
    if (!plain)
      SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  std::lock_guard lock(mutex_);
  std::erase(openFds_, fd);
  close(fd);
}

}  // namespace norvane::testing
