// The operations module's entry point: runs the planned operation with the process's streams,
// environment and libcurl transports, for the front end that loaded the module.
#include <new>
#include <optional>

#include "build_identity.h"
#include "cli/operations_entry.h"
#include "norvane.h"
#include "operations/operation_call.h"
#include "platform/http/curl_transport.h"
#include "service/transports.h"

namespace {

void callOperation(const norvane::cli::Plan& plan, std::optional<norvane::Failure>& failure) {
  // Memory that runs out where no step expects it (a listing's tree of the answer, the copy of
  // a refused body) ends the run as running out while the answer is read does. Nothing may
  // reach the front end as an exception: it has a C++ runtime of its own.
  try {
    norvane::FdConsole console;
    norvane::base::ProcessEnvironment environment;
    norvane::Runtime runtime{console, environment, norvane::http::curlTransports()};
    norvane::traceVersion(runtime);
    auto done = norvane::operations::callOperation(plan, runtime);
    if (!done)
      failure = std::move(done).error();
  } catch (const std::bad_alloc&) {
    failure = norvane::readOutOfMemory();
  }
}

}  // namespace

extern "C" const norvane::cli::OperationsEntry norvane_operations_entry = {
    .stamp = {platform::deferred::kStampMagic, norvane::cli::kOperationsEntryLayout,
              BUILD_IDENTITY},
    .call = &callOperation,
};
