// tavrinsim: runs the simulated service on loopback until SIGTERM or SIGINT.
//   tavrinsim --endpoints-out FILE [--seed FILE] [--key FILE] [--update-key FILE]
//             [--radio FILE] [--config-port N]
// Prints "ready FILE" on stdout once every host listens and FILE (the endpoints override for
// TAVRINNET_ENDPOINTS) has been written.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/simulator/form.h"
#include "tools/simulator/simulator.h"

namespace {

void Usage() {
    std::cerr << "usage: tavrinsim --endpoints-out FILE [--seed FILE] [--key FILE] "
                 "[--update-key FILE] [--radio FILE] [--config-port N]\n"
                 "  --endpoints-out  the endpoints override file to write (INI)\n"
                 "  --seed           the seed state (JSON), e.g. tools/simulator/seed.json\n"
                 "  --key            PEM private key: loaded, or generated and saved there\n"
                 "  --update-key     PEM Ed25519 key that signs the update file lists: loaded,\n"
                 "                   or generated and saved there (default: lists unsigned)\n"
                 "  --radio          the radio environment file (default: radio.json beside the\n"
                 "                   endpoints file)\n"
                 "  --config-port    port tried first for the configuration directory (default\n"
                 "                   9527; 0: any free port)\n";
}

}  // namespace

int main(int argc, char** argv) {
    tvl::sim::SimulatorOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        }
        if (!hasValue) {
            Usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--endpoints-out") {
            options.endpointsOut = value;
        } else if (arg == "--seed") {
            options.seedPath = value;
        } else if (arg == "--key") {
            options.keyPath = value;
        } else if (arg == "--update-key") {
            options.updateKeyPath = value;
        } else if (arg == "--radio") {
            options.radioPath = value;
        } else if (arg == "--config-port") {
            const auto port = tvl::sim::ParseInteger(value);
            if (!port || *port < 0 || *port > 65535) {
                std::cerr << "tavrinsim: bad port " << value << "\n";
                return 2;
            }
            options.configPort = static_cast<std::uint16_t>(*port);
        } else {
            Usage();
            return 2;
        }
    }
    if (options.endpointsOut.empty()) {
        Usage();
        return 2;
    }

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    tvl::sim::Simulator simulator(options);
    std::string error;
    if (!simulator.start(&error)) {
        std::cerr << "tavrinsim: " << error << "\n";
        return 1;
    }
    std::cout << "ready " << options.endpointsOut.string() << std::endl;

    int received = 0;
    while (sigwait(&stopSignals, &received) != 0) {
    }
    simulator.stop();
    std::cout << "stopped" << std::endl;
    return 0;
}
