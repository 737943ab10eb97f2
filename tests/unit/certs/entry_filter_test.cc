/*
 * Checks which bundle entries a project type picks: entryFilterFor turns the type into a filter,
 * and selects applies that filter to one name at a time.
 */
#include "certs/entry_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvane {
namespace {

TEST(EntryFilterTest, ProjectTypesSelectTheirFilesByFullName) {
  const std::vector<std::string> bundle = {
      "certificate.pem.crt", "private.pem.key", "norvane_CA.pem.crt",   "endpoint.txt",
      "thing_name.txt",      "readme.txt",      "norvane_certs_keys.h", "bundle/readme.txt",
      "Readme.txt",          "notes.md"};
  // The python row leaves out bundle/readme.txt and Readme.txt, so a name must match whole and in
  // the same case. The empty type, "Python" and "C" take the whole bundle, notes.md included.
  struct Case {
    std::string projectType;
    std::vector<std::string> selected;
  } cases[] = {
      {"python",
       {"certificate.pem.crt", "private.pem.key", "norvane_CA.pem.crt", "endpoint.txt",
        "thing_name.txt", "readme.txt"}},
      {"embedded", {"endpoint.txt", "thing_name.txt", "readme.txt", "norvane_certs_keys.h"}},
      {"all", bundle},
      {"", bundle},
      {"Python", bundle},
      {"C", bundle},
  };
  for (const auto& c : cases) {
    const EntryFilter filter = entryFilterFor(c.projectType);
    std::vector<std::string> selected;
    for (const auto& name : bundle)
      if (selects(filter, name))
        selected.push_back(name);
    EXPECT_EQ(selected, c.selected) << c.projectType;
  }
}

}  // namespace
}  // namespace norvane
