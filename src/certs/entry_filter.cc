// The files each project type needs from the bundle.
#include "certs/entry_filter.h"

#include <algorithm>
#include <array>

namespace norvane {
namespace {

// Keep "certificate.pem.crt" here: the integration guide prints its Python section only when that
// name was extracted.
constexpr std::array<std::string_view, 6> kPythonFiles = {
    "certificate.pem.crt", "private.pem.key", "norvane_CA.pem.crt",
    "endpoint.txt",        "thing_name.txt",  "readme.txt",
};

// "norvane_certs_keys.h" plays the same part for the guide's embedded section.
constexpr std::array<std::string_view, 4> kEmbeddedFiles = {
    "norvane_certs_keys.h",
    "endpoint.txt",
    "thing_name.txt",
    "readme.txt",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

EntryFilter entryFilterFor(std::string_view projectType) {
  if (projectType == "python")
    return EntryFilter::python;
  if (projectType == "embedded")
    return EntryFilter::embedded;
  // The comparisons are exact, so "Python" with a capital also ends here and gets the whole
  // bundle.
  return EntryFilter::everything;
}

bool selects(EntryFilter filter, std::string_view name) {
  switch (filter) {
    case EntryFilter::python:
      return listed(kPythonFiles, name);
    case EntryFilter::embedded:
      return listed(kEmbeddedFiles, name);
    case EntryFilter::everything:
      return true;
  }
  // Reached only by a value outside the three enumerators, which then selects every entry.
  return true;
}

}  // namespace norvane
