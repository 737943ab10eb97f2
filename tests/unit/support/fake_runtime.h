// A Runtime whose streams, environment and network are all fakes, so an operation runs in a
// test without a process or a network; and decoded answers made from literal text.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "norvane.h"
#include "output/console.h"
#include "platform/base/environment.h"
#include "platform/json/value.h"
#include "service/runtime.h"
#include "support/fake_transport.h"

namespace norvane::testing {

struct FakeRuntime {
  RecordingConsole console;
  base::MapEnvironment environment;
  FakeTransports transports;
  Runtime runtime{console, environment, transports};

  explicit FakeRuntime(std::vector<FakeAnswer> answers = {}) : transports(std::move(answers)) {}
};

// The answer `text` decoded as the service's answers are; the test fails when it does not read.
inline json::JsonObject jsonAnswer(std::string_view text) {
  memory::ByteBuffer buffer;
  buffer.append(text);
  auto object = json::JsonObject::read(std::move(buffer));
  EXPECT_TRUE(object.hasValue()) << text;
  return std::move(object).value();
}

}  // namespace norvane::testing
