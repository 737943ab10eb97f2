// The checks a run makes before it calls an operation, as functions of the options (writing a
// value beyond ASCII in a failure loads the Unicode table).
#pragma once

#include <optional>

#include "cli/options.h"
#include "cli/selection.h"
#include "output/failure.h"

namespace norvane::cli {

// The mutual-exclusion failure when a token (from the option or the environment) comes
// together with a certificate or key path; nothing otherwise.
std::optional<Failure> checkCredentialExclusivity(const Options& options);

// The credentials-required failure, followed by the usage listing, unless there is a token or
// both a certificate and a key path.
std::optional<Failure> checkCredentialsPresent(const Options& options);

// The first failing check of `operation`'s own checks, in their order; nothing when all pass.
std::optional<Failure> checkOperation(Operation operation, const Options& options);

// The first failing check of a run of `operation`: exclusivity, then (for every operation but
// the health check) credentials, then the operation's own checks.
std::optional<Failure> checkRun(Operation operation, const Options& options);

}  // namespace norvane::cli
