// The one table the operations module exports, by which the front end runs an operation.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/run.h"
#include "output/failure.h"
#include "platform/deferred/module_stamp.h"

namespace norvane::cli {

// The module's file name, and the name and layout of its table.
inline constexpr char kOperationsModuleFile[] = "norvane-operations.so";
inline constexpr char kOperationsEntryName[] = "norvane_operations_entry";
inline constexpr std::uint32_t kOperationsEntryLayout = 1;

// Runs the plan's operation with the process's own streams, environment and HTTP transports;
// leaves `failure` empty on success and sets it to the operation's failure otherwise. Only
// plain data crosses: each side keeps its own copies of the classes with virtual functions.
using OperationsCall = void (*)(const Plan& plan, std::optional<Failure>& failure);

// The module's table: its stamp (the same build as the front end, or the front end refuses it:
// the plan's and the failure's layouts are those of one build) and the call.
struct OperationsEntry {
  platform::deferred::ModuleStamp stamp;
  OperationsCall call;
};

}  // namespace norvane::cli
