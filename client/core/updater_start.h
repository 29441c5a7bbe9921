// Starting the updater: "TVLupd" beside the client with the one argument "first", detached.
// At every start of the client and from the title menu. Any thread.
#pragma once

namespace tvl::core {

inline constexpr const char* kUpdaterProgram = "TVLupd";

// False when it could not be started (a missing program is one debug-log line).
bool StartUpdater();

}  // namespace tvl::core
