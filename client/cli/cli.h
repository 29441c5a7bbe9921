// tavrinctl, the command-line front end of the client: a headless front end over the same core
// as the windows (the same ClientContext and settings file, the same starters, workers and
// UM_* messages, received by a console window on a message loop). See docs/cli.md.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "client/cli/terminal.h"
#include "client/service/worker_env.h"
#include "platform/clock.h"

namespace tvl::cli {

struct CliIo {
    std::ostream& out;
    std::ostream& err;
    Terminal& terminal;
    // The command's message loop runs on it (waits, bounds, timers). Tests pass a virtual one.
    platform::Clock* clock = &platform::RealClock();
    // The environment the command's workers run in (hosts, clock, connector, wireless back end).
    service::WorkerEnv env = service::DefaultWorkerEnv();
};

// Runs one command line (without the program name) and returns the exit status: 0 success,
// 1 the operation failed, 2 usage error. Runs on the calling thread, which becomes the UI
// thread of the command.
//
// Workers that outlive the command (a result nobody waits for any more) keep the context they
// were given: it is then left allocated, and the caller must end the process without running
// static destructors (see main.cpp) while core::RunningWorkers() is not 0.
int RunCli(std::span<const std::string> args, CliIo io);

}  // namespace tvl::cli
