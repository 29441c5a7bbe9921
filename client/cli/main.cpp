// tavrinctl: the command-line front end. Everything but the process's end lives in tvl_cli.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "client/cli/cli.h"
#include "client/core/worker.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    tvl::cli::StdTerminal terminal;
    const int status = tvl::cli::RunCli(args, {std::cout, std::cerr, terminal});
    std::cout.flush();
    std::cerr.flush();
    if (tvl::core::RunningWorkers() > 0) {
        // Detached workers still run on the context RunCli left them; end without tearing down
        // the statics they may be using.
        std::_Exit(status);
    }
    return status;
}
