#include "client/core/updater_start.h"

#include <cstring>

#include "platform/folders.h"
#include "platform/log.h"
#include "platform/process.h"

namespace tvl::core {

bool StartUpdater() {
    const std::string program = (platform::ProgramDir() / kUpdaterProgram).string();
    const platform::StartResult started = platform::StartProgram(program, {"first"});
    if (!started) {
        platform::DebugLogF("updater: %s could not be started (%s)", kUpdaterProgram,
                            std::strerror(started.error));
    }
    return static_cast<bool>(started);
}

}  // namespace tvl::core
