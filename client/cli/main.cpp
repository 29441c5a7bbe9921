// tavrinctl: the command-line front end. Everything but the process's end lives in tvl_cli.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "client/cli/cli.h"
#include "client/core/worker.h"
#include "client/service/worker_env.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    tvl::cli::StdTerminal terminal;
    // The process's one environment for the workers: the endpoint settings, real time, TCP.
    const int status =
        tvl::cli::RunCli(args, {std::cout, std::cerr, terminal, &tvl::platform::RealClock(),
                                tvl::service::DefaultWorkerEnv()});
    std::cout.flush();
    std::cerr.flush();
    if (tvl::core::RunningWorkers() > 0) {
        // Detached workers still run on the context RunCli left them; end without tearing down
        // the statics they may be using.
        std::_Exit(status);
    }
    return status;
}
