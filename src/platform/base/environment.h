// Read access to the process environment, behind an interface so tests can supply their own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::base {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value, or nothing when it is not set (set to the empty text is a value).
  virtual std::optional<std::string> get(std::string_view name) const = 0;

  // The value when set and non-empty, else nothing: how most settings are read.
  std::optional<std::string> nonEmpty(std::string_view name) const {
    auto value = get(name);
    if (value && value->empty())
      return std::nullopt;
    return value;
  }
};

// The real process environment.
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
};

// A fixed set of variables, for tests.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> vars)
      : vars_(std::move(vars)) {}
  std::optional<std::string> get(std::string_view name) const override {
    auto it = vars_.find(name);
    if (it == vars_.end())
      return std::nullopt;
    return it->second;
  }
  void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace platform::base
