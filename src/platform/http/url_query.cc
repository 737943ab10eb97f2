// Query string building (no library escapes exactly this set, with "+" for a blank).
#include "platform/http/url_query.h"

#include <algorithm>

namespace platform::http {
namespace {

bool staysAsIs(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string formEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (staysAsIs(c)) {
      escaped.push_back(ch);
    } else if (c == ' ') {
      escaped.push_back('+');
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[c >> 4]);
      escaped.push_back(kHex[c & 0x0F]);
    }
  }
  return escaped;
}

std::string encodeQuery(QueryPairs pairs) {
  // std::string compares as unsigned bytes, which is the byte order the service expects.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string query;
  for (const auto& [key, value] : pairs) {
    if (!query.empty())
      query.push_back('&');
    query += formEscape(key);
    query.push_back('=');
    query += formEscape(value);
  }
  return query;
}

}  // namespace platform::http
