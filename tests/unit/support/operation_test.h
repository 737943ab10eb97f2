// What the tests of one operation share: the fake runtime as their fixture, answers decoded from
// literal text, a token and the headers that a POST with that token carries.
#pragma once

#include "norvane.h"
#include "platform/http/transport.h"
#include "service/runtime.h"
#include "support/fake_runtime.h"

namespace norvane::testing {

using Fixture = FakeRuntime;

inline const Credentials kToken{"nvk_t", "", ""};
inline const http::Headers kPostHeaders{{"Content-Type", "application/json"},
                                        {"Authorization", "Bearer nvk_t"}};

}  // namespace norvane::testing
