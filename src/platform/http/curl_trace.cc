// libcurl's and OpenSSL's callbacks turned into trace events. libcurl's own verbose text is
// never passed on: it is worded differently from release to release and, over HTTP/2, shows
// request headers (Authorization among them) in full.
#include "platform/http/curl_trace.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

namespace platform::http {
namespace {

int traceIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

std::string addressText(const sockaddr& address) {
  char host[INET6_ADDRSTRLEN] = "?";
  unsigned port = 0;
  if (address.sa_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    port = ntohs(v4.sin_port);
  } else if (address.sa_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    port = ntohs(v6.sin6_port);
  }
  return std::string(host) + " port " + std::to_string(port);
}

std::string nameText(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr)
    return "?";
  // RFC 2253 form, with characters beyond ASCII kept as UTF-8 rather than escaped.
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size > 0 ? size : 0));
  BIO_free(bio);
  return text;
}

void certificateNames(const HttpTrace& trace, const X509* certificate) {
  trace.event("server certificate subject: " + nameText(X509_get_subject_name(certificate)));
  trace.event("server certificate issuer: " + nameText(X509_get_issuer_name(certificate)));
}

std::int64_t microseconds(CURL* handle, CURLINFO info) {
  curl_off_t value = 0;
  curl_easy_getinfo(handle, info, &value);
  return static_cast<std::int64_t>(value);
}

}  // namespace

CurlTrace::CurlTrace(std::shared_ptr<const HttpTrace> trace, CURL* handle)
    : trace_(std::move(trace)), handle_(handle) {
  curl_easy_setopt(handle_, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(handle_, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(handle_, CURLOPT_VERBOSE, 1L);
}

void CurlTrace::watchTls(SSL_CTX* context) {
  SSL_CTX_set_ex_data(context, traceIndex(), this);
  SSL_CTX_set_info_callback(context, onTlsInfo);
}

void CurlTrace::begin(const Request& request) {
  active_ = true;
  started_ = std::chrono::steady_clock::now();
  newConnection_ = false;
  connectedShown_ = false;
  trace_->event(request.method + " " + request.url.redacted);
}

void CurlTrace::proxy(std::string_view proxyUrl, const ProxySettings* settings, const Url& url) {
  if (!proxyUrl.empty()) {
    auto parsed = parseUrl(proxyUrl);
    trace_->event("proxy: " + (parsed ? parsed->redacted : std::string("(not shown)")));
    return;
  }
  // Why there is none is what a user behind a proxy wants to know.
  if (settings == nullptr) {
    trace_->event("proxy: none (this connection is always direct)");
    return;
  }
  const std::string& configured =
      url.scheme == "https" ? settings->httpsProxy : settings->httpProxy;
  trace_->event(configured.empty()
                    ? std::string("proxy: none")
                    : "proxy: none (" + url.host + " is a loopback host or in NO_PROXY)");
}

void CurlTrace::trying(const sockaddr& address) {
  newConnection_ = true;
  connectedShown_ = false;
  lastSession_ = nullptr;
  trace_->event("trying " + addressText(address));
}

void CurlTrace::connected() {
  if (!newConnection_ || connectedShown_)
    return;
  connectedShown_ = true;
  char* ip = nullptr;
  long port = 0;
  curl_easy_getinfo(handle_, CURLINFO_PRIMARY_IP, &ip);
  curl_easy_getinfo(handle_, CURLINFO_PRIMARY_PORT, &port);
  trace_->event("connected to " + std::string(ip != nullptr ? ip : "?") + " port " +
                std::to_string(port));
}

void CurlTrace::end(const std::string* failureCause) {
  active_ = false;
  // Measured here: libcurl's own total is stale when the transfer failed before it started.
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  const std::string total =
      millisecondsText(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  if (failureCause != nullptr) {
    trace_->event("failed after " + total + ": " + *failureCause);
    return;
  }
  std::string line = "done in " + total + ":";
  if (newConnection_) {
    // libcurl's times all count from the start of the transfer.
    line += " connected after " + millisecondsText(microseconds(handle_, CURLINFO_CONNECT_TIME_T)) +
            ",";
    if (const auto tls = microseconds(handle_, CURLINFO_APPCONNECT_TIME_T); tls > 0)
      line += " TLS after " + millisecondsText(tls) + ",";
  }
  line +=
      " first byte after " + millisecondsText(microseconds(handle_, CURLINFO_STARTTRANSFER_TIME_T));
  line += "; " + std::to_string(microseconds(handle_, CURLINFO_SIZE_DOWNLOAD_T)) + " body bytes";
  trace_->event(line);
}

int CurlTrace::onDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  auto& trace = *static_cast<CurlTrace*>(self);
  // Bodies (CURLINFO_DATA_*), TLS records and libcurl's own text are left out on purpose.
  if (type == CURLINFO_HEADER_OUT) {
    trace.connected();  // a proxy's CONNECT request comes before any TLS handshake
    trace.trace_->headers(HttpTrace::Direction::sent, {data, size});
  } else if (type == CURLINFO_HEADER_IN) {
    trace.trace_->headers(HttpTrace::Direction::received, {data, size});
  }
  return 0;
}

void CurlTrace::prerequest(const char* remoteIp, int remotePort) {
  if (newConnection_) {
    connected();
  } else {
    connectedShown_ = true;
    trace_->event("reusing the connection to " + std::string(remoteIp) + " port " +
                  std::to_string(remotePort));
  }
}

void CurlTrace::onTlsInfo(const SSL* ssl, int where, int value) {
  auto* trace = static_cast<CurlTrace*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), traceIndex()));
  if (trace == nullptr || !trace->active_)
    return;
  if (where & SSL_CB_HANDSHAKE_START)
    trace->connected();
  if (where & SSL_CB_HANDSHAKE_DONE)
    trace->tlsEstablished(ssl);
  if (where & SSL_CB_ALERT)
    trace->tlsAlert(ssl, where, value);
}

void CurlTrace::tlsEstablished(const SSL* ssl) {
  // TLS 1.3 reports a "handshake" again for each session ticket; the session is told once.
  if (ssl == lastSession_)
    return;
  lastSession_ = ssl;
  trace_->event("TLS version " + std::string(SSL_get_version(ssl)) + ", cipher " +
                SSL_CIPHER_get_name(SSL_get_current_cipher(ssl)));
  const unsigned char* alpn = nullptr;
  unsigned alpnLength = 0;
  SSL_get0_alpn_selected(ssl, &alpn, &alpnLength);
  trace_->event(alpnLength == 0
                    ? std::string("ALPN: none")
                    : "ALPN: " + std::string(reinterpret_cast<const char*>(alpn), alpnLength));
  if (const X509* certificate = SSL_get0_peer_certificate(ssl))
    certificateNames(*trace_, certificate);
}

void CurlTrace::tlsAlert(const SSL* ssl, int where, int value) {
  if ((value & 0xFF) == SSL_AD_CLOSE_NOTIFY)
    return;
  const bool sent = (where & SSL_CB_WRITE) != 0;
  trace_->event(std::string("TLS alert ") + (sent ? "sent: " : "received: ") +
                SSL_alert_desc_string_long(value));
  // A refused server certificate never becomes the peer certificate; the chain it came in
  // shows which one it was.
  if (!sent || SSL_is_init_finished(ssl))
    return;
  const STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl);
  if (chain != nullptr && sk_X509_num(chain) > 0)
    certificateNames(*trace_, sk_X509_value(chain, 0));
}

}  // namespace platform::http
