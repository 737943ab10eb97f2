#include "platform/http/client.h"

#include <gtest/gtest.h>

#include "support/fake_transport.h"

namespace platform::http {
namespace {

using norvane::testing::FakeAnswer;
using norvane::testing::FakeTransports;

struct Client {
  FakeTransports transports;
  HttpClient http;
  explicit Client(std::vector<FakeAnswer> answers, std::int64_t limit = 0,
                  Schemes schemes = Schemes::any)
      : transports(std::move(answers)),
        http(std::move(*transports.make(TransportConfig{})), limit, schemes) {}
};

const Headers kTokenHeaders = {{"Authorization", "Bearer nvk_secret"},
                               {"Content-Type", "application/json"}};

HttpRequest post(std::string url) {
  return {"POST", std::move(url), kTokenHeaders, std::string(R"({"a":1})")};
}

TEST(HttpClientTest, ReturnsTheFirstAnswerWhenItIsNoRedirect) {
  for (int status : {200, 201, 204, 300, 304, 404, 500}) {
    Client client({FakeAnswer::withStatus(status, "body", {{"Location", "/elsewhere"}})});
    auto response = client.http.fetch(post("https://api.x.io/p"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, status);
    EXPECT_EQ(response->body.view(), "body");
    ASSERT_EQ(client.transports.requests().size(), 1u);
    const auto& seen = client.transports.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.headers, kTokenHeaders);
    EXPECT_EQ(seen.body, R"({"a":1})");
  }
}

TEST(HttpClientTest, ARedirectWithoutLocationIsTheAnswer) {
  Client client({FakeAnswer::withStatus(302, "moved, but where?")});
  auto response = client.http.fetch(post("https://api.x.io/p"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(response->body.view(), "moved, but where?");
}

TEST(HttpClientTest, FollowsRedirectsWithTheRightMethodAndBody) {
  struct Case {
    int status;
    std::string method;
    std::optional<std::string> body;
  } cases[] = {
      {301, "GET", std::nullopt},  {302, "GET", std::nullopt},  {303, "GET", std::nullopt},
      {307, "POST", R"({"a":1})"}, {308, "POST", R"({"a":1})"},
  };
  for (const auto& c : cases) {
    Client client({FakeAnswer::redirect(c.status, "/next"), FakeAnswer::ok("done")});
    auto response = client.http.fetch(post("https://api.x.io/p"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body.view(), "done");
    const auto& requests = client.transports.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].url, "https://api.x.io/next");
    EXPECT_EQ(requests[1].method, c.method) << c.status;
    EXPECT_EQ(requests[1].body, c.body) << c.status;
    // The first request's headers go along (Content-Type too), plus the Referer.
    Headers expected = kTokenHeaders;
    expected.push_back({"Referer", "https://api.x.io/p"});
    EXPECT_EQ(requests[1].headers, expected) << c.status;
  }
}

TEST(HttpClientTest, DropsAuthorizationForGoodOnceTheChainLeavesTheFirstHost) {
  Client client({FakeAnswer::redirect(302, "https://eu.api.x.io:8443/a"),  // subdomain: kept
                 FakeAnswer::redirect(302, "https://cdn.other.io/b"),      // elsewhere: dropped
                 FakeAnswer::redirect(302, "https://api.x.io/c"),          // back: still dropped
                 FakeAnswer::ok("{}")});
  ASSERT_TRUE(client.http.fetch({"GET", "https://api.x.io/p", kTokenHeaders, std::nullopt}));
  const auto& requests = client.transports.requests();
  ASSERT_EQ(requests.size(), 4u);
  const auto authorization = [&](std::size_t i) {
    return findHeader(requests[i].headers, "authorization");
  };
  EXPECT_NE(authorization(0), nullptr);
  EXPECT_NE(authorization(1), nullptr);
  EXPECT_EQ(authorization(2), nullptr);
  EXPECT_EQ(authorization(3), nullptr);
  EXPECT_EQ(*findHeader(requests[3].headers, "Referer"), "https://cdn.other.io/b");
}

TEST(HttpClientTest, NeverSendsAuthorizationOverAPlainConnection) {
  Client client({FakeAnswer::redirect(302, "http://api.x.io/a"),   // same host, unencrypted
                 FakeAnswer::redirect(302, "https://api.x.io/b"),  // encrypted again: still none
                 FakeAnswer::ok("{}")});
  ASSERT_TRUE(client.http.fetch({"GET", "https://api.x.io/p", kTokenHeaders, std::nullopt}));
  const auto& requests = client.transports.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(findHeader(requests[0].headers, "Authorization"), nullptr);
  EXPECT_EQ(findHeader(requests[1].headers, "Authorization"), nullptr);
  EXPECT_EQ(findHeader(requests[2].headers, "Authorization"), nullptr);
}

// A client held to https sends nothing to a plain-http URL, first or redirected; other schemes
// are left to the transport.
TEST(HttpClientTest, AClientHeldToHttpsRefusesPlainHttpAnywhereInTheChain) {
  struct Case {
    std::string url;
    std::vector<FakeAnswer> answers;
    std::size_t sent;
    std::string error;
  } cases[] = {
      {"http://files.x.io/b.zip",
       {},
       0,
       R"(Get "http://files.x.io/b.zip": unencrypted "http" refused: https is required)"},
      {"HTTP://u:pw@files.x.io/b.zip",
       {},
       0,
       R"(Get "http://u:***@files.x.io/b.zip": unencrypted "http" refused: https is required)"},
      {"https://files.x.io/b.zip",
       {FakeAnswer::redirect(302, "https://cdn.x.io/b"),
        FakeAnswer::redirect(301, "http://cdn.x.io/b")},
       2,
       R"(Get "http://cdn.x.io/b": unencrypted "http" refused: https is required)"},
  };
  for (const auto& c : cases) {
    Client client(c.answers, 0, Schemes::noPlainHttp);
    auto response = client.http.fetch({"GET", c.url, {}, std::nullopt});
    ASSERT_FALSE(response) << c.url;
    EXPECT_EQ(response.error().stage, SendStage::send);
    EXPECT_EQ(response.error().text, c.error);
    EXPECT_EQ(client.transports.requests().size(), c.sent) << c.url;
  }
  Client client({FakeAnswer::redirect(302, "https://cdn.x.io/b"), FakeAnswer::ok("zip")}, 0,
                Schemes::noPlainHttp);
  EXPECT_EQ(client.http.fetch({"GET", "https://files.x.io/b.zip", {}, std::nullopt})->body.view(),
            "zip");
}

TEST(HttpClientTest, SendsNoRefererFromHttpsToHttpAndNoUserInfo) {
  Client client({FakeAnswer::redirect(302, "http://plain.x.io/a"),
                 FakeAnswer::redirect(302, "https://secure.x.io/b"), FakeAnswer::ok("")});
  ASSERT_TRUE(client.http.fetch({"GET", "https://u:pw@api.x.io/p", {}, std::nullopt}));
  const auto& requests = client.transports.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(findHeader(requests[1].headers, "Referer"), nullptr);
  EXPECT_EQ(*findHeader(requests[2].headers, "Referer"), "http://plain.x.io/a");
}

TEST(HttpClientTest, StopsAfterTenRequests) {
  std::vector<FakeAnswer> answers;
  for (int i = 1; i <= 10; ++i)
    answers.push_back(FakeAnswer::redirect(302, "/loop/" + std::to_string(i)));
  Client client(answers);
  auto sent = client.http.fetch(post("https://api.x.io/p"));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().stage, SendStage::send);
  EXPECT_EQ(sent.error().text, R"(Post "/loop/10": stopped after 10 redirects)");
  EXPECT_EQ(client.transports.requests().size(), 10u);
}

TEST(HttpClientTest, WordsFailuresByStage) {
  struct Case {
    std::string method, url;
    std::vector<FakeAnswer> answers;
    SendStage stage;
    std::string text;
  } cases[] = {
      {"GET",
       "https://bad host/",
       {},
       SendStage::createRequest,
       R"(parse "https://bad host/": Bad hostname)"},
      {"GET",
       "https://api.x.io/health",
       {FakeAnswer::noAnswer("Connection refused")},
       SendStage::send,
       R"(Get "https://api.x.io/health": Connection refused)"},
      {"post",
       "https://u:pw@api.x.io/\xE2\x86\x92",
       {FakeAnswer::noAnswer("boom")},
       SendStage::send,
       R"(Post "https://u:***@api.x.io/%e2%86%92": boom)"},
      {"GET",
       "https://api.x.io/a",
       {FakeAnswer::redirect(307, "/b"), FakeAnswer::noAnswer("TLS handshake timeout after 10s")},
       SendStage::send,
       R"(Get "https://api.x.io/b": TLS handshake timeout after 10s)"},
      {"GET",
       "https://api.x.io/a",
       {FakeAnswer::redirect(302, "https://bad host/")},
       SendStage::send,
       R"(Get "https://api.x.io/a": failed to parse Location header "https://bad host/": parse "https://bad host/": Bad hostname)"},
      {"GET",
       "https://api.x.io/a",
       {FakeAnswer::redirect(302, "https:///api.x.io/b"), FakeAnswer::ok("")},
       SendStage::send,
       R"(Get "https://api.x.io/a": failed to parse Location header "https:///api.x.io/b": parse "https:///api.x.io/b": No host part in the URL)"},
      {"GET",
       "https://api.x.io/a",
       {FakeAnswer::brokenBody("{\"par", "unexpected EOF")},
       SendStage::readBody,
       "unexpected EOF"},
  };
  for (const auto& c : cases) {
    Client client(c.answers);
    auto sent = client.http.fetch({c.method, c.url, {}, std::nullopt});
    ASSERT_FALSE(sent) << c.text;
    EXPECT_EQ(sent.error().stage, c.stage) << c.text;
    EXPECT_EQ(sent.error().text, c.text);
  }
}

TEST(HttpClientTest, OneDeadlineCoversTheWholeChain) {
  Client client({FakeAnswer::redirect(302, "/b"), FakeAnswer::ok("")}, 5'000'000'000);
  ASSERT_TRUE(client.http.fetch({"GET", "https://api.x.io/a", {}, std::nullopt}));
  const auto& requests = client.transports.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].limitNanoseconds, 5'000'000'000);
  EXPECT_EQ(requests[1].limitNanoseconds, 5'000'000'000);
  EXPECT_EQ(requests[0].deadlineStart, requests[1].deadlineStart);
}

TEST(HttpClientTest, StreamsTheAnswerToAReceiverThatMayStop) {
  struct Collector : ResponseReceiver {
    std::string events;
    Flow head(const ResponseHead& head) override {
      events += "head " + std::to_string(head.status) + ";";
      return Flow::more;
    }
    Flow body(std::string_view piece) override {
      events += "body " + std::string(piece) + ";";
      return Flow::stop;
    }
  } collector;
  Client client({FakeAnswer::redirect(301, "/file"), FakeAnswer::ok("abcd")});
  ASSERT_TRUE(client.http.send({"GET", "https://dl.x.io/", {}, std::nullopt}, collector));
  EXPECT_EQ(collector.events, "head 200;body ab;");
}

TEST(HttpClientTest, DeadlineNeverOverflows) {
  const auto start = Deadline::Clock::now();
  const Deadline huge(start, INT64_MAX);
  EXPECT_TRUE(huge.isSet());
  EXPECT_FALSE(huge.expired(start + std::chrono::hours(24 * 365)));
  EXPECT_EQ(huge.remaining(start)->count(), INT64_MAX);
  const Deadline none(start, 0);
  EXPECT_FALSE(none.remaining());
  EXPECT_FALSE(none.expired(start + std::chrono::hours(1)));
  const Deadline second(start, 1'000'000'000);
  EXPECT_FALSE(second.expired(start + std::chrono::milliseconds(999)));
  EXPECT_TRUE(second.expired(start + std::chrono::seconds(1)));
}

}  // namespace
}  // namespace platform::http
