// The reader's sink that builds the tree of values read() returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/reader.h"
#include "platform/json/value.h"

namespace platform::json {

// Builds a Document from what the reader reads: objects with their members in byte order of
// their keys, the last of equal keys kept. A string the reader hands over whole stays where it
// lies when the text outlives the document (Strings::borrowed); every other string is stored
// in the document.
class TreeBuilder {
 public:
  static constexpr Runs kRuns = Runs::anyText;

  enum class Strings : std::uint8_t { copied, borrowed };

  explicit TreeBuilder(Strings strings = Strings::copied);

  // Makes room for the tree of a text of about `bytes`.
  void reserve(std::size_t bytes);
  // After a successful reading: the document, handed over.
  Document take() { return std::move(document_); }

  void openObject();
  void openArray();
  std::uint64_t closeObject();
  void closeArray();
  void null() { place(Value()); }
  void boolean(bool value) { place(Value::boolean(value)); }
  void number(std::string_view text, const NumberRead& number);
  void string(std::string_view run, Role role);
  void beginString(Role role);
  void stringRun(std::string_view run) { parts_.append(run); }
  void stringCharacter(char32_t codePoint);
  void endString();

 private:
  struct Frame {
    bool object;
    std::size_t start;  // first of this container's entries on values_ or members_
  };

  void place(Value value);
  void addKey(const char* chars, std::size_t size);

  const Strings strings_;
  Document document_;
  std::vector<Frame> frames_;
  std::vector<Value> values_;    // elements of the open arrays
  std::vector<Member> members_;  // members of the open objects
  Role role_ = Role::value;      // of the string in parts
  std::string parts_;            // the string in parts, unescaped
};

extern template class Reader<TreeBuilder>;

}  // namespace platform::json
