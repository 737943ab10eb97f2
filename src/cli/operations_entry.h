// The one function the operations module exports, by which the front end runs an operation.
#pragma once

#include <optional>

#include "cli/run.h"
#include "output/failure.h"

namespace norvane::cli {

// The module's file name and the name of its entry function.
inline constexpr char kOperationsModuleFile[] = "norvane-operations.so";
inline constexpr char kOperationsEntryName[] = "norvane_operations_call";

// Runs the plan's operation with the process's own streams, environment and HTTP transports;
// leaves `failure` empty on success and sets it to the operation's failure otherwise. Only
// plain data crosses: each side keeps its own copies of the classes with virtual functions.
using OperationsEntry = void (*)(const Plan& plan, std::optional<Failure>& failure);

}  // namespace norvane::cli
