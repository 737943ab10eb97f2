#include "platform/http/proxy.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(ProxyTest, ReadsUpperCaseBeforeLowerCase) {
  base::MapEnvironment env({{"HTTPS_PROXY", "http://upper:1"},
                            {"https_proxy", "http://lower:1"},
                            {"HTTP_PROXY", ""},
                            {"http_proxy", "http://plain:2"},
                            {"no_proxy", "internal"}});
  const ProxySettings settings = ProxySettings::fromEnvironment(env);
  EXPECT_EQ(settings.httpsProxy, "http://upper:1");
  EXPECT_EQ(settings.httpProxy, "http://plain:2");
  EXPECT_EQ(settings.noProxy, "internal");
}

TEST(ProxyTest, ChoosesTheProxyByScheme) {
  const ProxySettings settings{"proxy.corp:3128", "http://plain.corp:80", ""};
  EXPECT_EQ(*proxyFor(settings, *parseUrl("https://api.norvane.cloud/x")),
            "http://proxy.corp:3128/");
  EXPECT_EQ(*proxyFor(settings, *parseUrl("http://api.norvane.cloud/x")), "http://plain.corp:80/");
  EXPECT_EQ(*proxyFor({"", "", ""}, *parseUrl("https://api.norvane.cloud/")), "");
  EXPECT_EQ(*proxyFor({"socks5h://s:1080", "", ""}, *parseUrl("https://a.io/")),
            "socks5h://s:1080/");
}

TEST(ProxyTest, AProxyWithoutPortUsesItsSchemesPort) {
  struct Case {
    std::string value, proxy;
  } cases[] = {
      {"proxy", "http://proxy:80/"},
      {"http://proxy", "http://proxy:80/"},
      {"HTTP://Proxy/", "http://Proxy:80/"},
      {"https://proxy", "https://proxy:443/"},
      {"http://u:pw@proxy", "http://u:pw@proxy:80/"},
      {"http://[fd00::1]", "http://[fd00::1]:80/"},
      {"proxy:8080", "http://proxy:8080/"},
      {"https://proxy:80", "https://proxy:80/"},
      {"socks5://proxy", "socks5://proxy/"},  // libcurl's own default is the SOCKS port
  };
  for (const auto& c : cases)
    EXPECT_EQ(*proxyFor({c.value, "", ""}, *parseUrl("https://a.io/")), c.proxy) << c.value;
}

TEST(ProxyTest, RefusesUnusableProxyValuesWithoutShowingThem) {
  for (const std::string value : {"ftp://user:pw@proxy:21", "http://u:pw@bad host:1"}) {
    auto proxy = proxyFor({value, "", ""}, *parseUrl("https://a.io/"));
    ASSERT_FALSE(proxy) << value;
    EXPECT_TRUE(proxy.error().starts_with("invalid proxy address in HTTPS_PROXY")) << proxy.error();
    EXPECT_EQ(proxy.error().find("pw"), std::string::npos);
  }
}

TEST(ProxyTest, HonoursNoProxyAndNeverProxiesLoopback) {
  struct Case {
    std::string noProxy, url;
    bool proxied;
  } cases[] = {
      {"", "https://api.norvane.cloud/", true},
      {"*", "https://api.norvane.cloud/", false},
      {"norvane.cloud", "https://api.norvane.cloud/", false},
      {"norvane.cloud", "https://norvane.cloud/", false},
      {"norvane.cloud", "https://evilnorvane.cloud/", true},
      {".norvane.cloud", "https://api.norvane.cloud/", false},
      {".norvane.cloud", "https://norvane.cloud/", true},
      {"*.norvane.cloud", "https://norvane.cloud/", true},
      {" other.io , NORVANE.cloud ", "https://api.norvane.cloud/", false},
      {"api.norvane.cloud:443", "https://api.norvane.cloud/", false},
      {"api.norvane.cloud:8443", "https://api.norvane.cloud/", true},
      {"10.1.2.3", "https://10.1.2.3/", false},
      {"10.1.2.3:443", "https://10.1.2.3:8443/", true},
      {"10.0.0.0/8", "https://10.200.0.1/", false},
      {"10.0.0.0/8", "https://11.0.0.1/", true},
      {"10.0.0.0/8", "https://ten.example/", true},
      {"fd00::/8", "https://[fd12::1]/", false},
      {"[fd00::1]:443", "https://[fd00::1]/", false},
      {"", "https://localhost:8443/", false},
      {"", "https://svc.localhost/", false},
      {"", "https://127.9.9.9/", false},
      {"", "https://[::1]/", false},
  };
  for (const auto& c : cases) {
    auto proxy = proxyFor({"http://proxy:3128", "", c.noProxy}, *parseUrl(c.url));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(!proxy->empty(), c.proxied) << c.noProxy << " / " << c.url;
  }
}

}  // namespace
}  // namespace platform::http
