// norvak-devbackend: the stand-in Norvak backend for the demo.
//   norvak-devbackend [--data FILE] [--check-port N] [--fallback-port N]
//                     [--account-port N] [--control-port N]
// Ports default to the client's endpoint settings; 0 binds an ephemeral port. Runs until
// interrupted (SIGINT or SIGTERM).
#include <signal.h>

#include <cstring>
#include <iostream>
#include <string>

#include "devbackend/server/dev_backend.h"

using namespace norvak;

namespace {

bool parseArguments(int argc, char** argv, std::string& dataPath, devbackend::BackendPorts& ports) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        std::string value = argv[++i];
        try {
            if (arg == "--data")
                dataPath = value;
            else if (arg == "--check-port")
                ports.check = std::stoi(value);
            else if (arg == "--fallback-port")
                ports.fallback = std::stoi(value);
            else if (arg == "--account-port")
                ports.account = std::stoi(value);
            else if (arg == "--control-port")
                ports.control = std::stoi(value);
            else
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dataPath = "devbackend/demo.json";
    auto ports = devbackend::portsFromEndpoints(service::EndpointSettings::defaults());
    if (!parseArguments(argc, argv, dataPath, ports)) {
        std::cerr << "usage: norvak-devbackend [--data FILE] [--check-port N] "
                     "[--fallback-port N] [--account-port N] [--control-port N]\n";
        return 2;
    }

    // Block the stop signals before any thread starts, then wait for one of them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        devbackend::DevBackend backend(devbackend::loadBackendData(dataPath), ports);
        backend.start();
        std::cout << "norvak-devbackend: check " << backend.host(devbackend::Role::check)
                  << ", fallback " << backend.host(devbackend::Role::fallback) << ", account "
                  << backend.host(devbackend::Role::account)
                  << ", control 127.0.0.1:" << backend.controlPort() << std::endl;
        int signal = 0;
        sigwait(&stopSignals, &signal);
        backend.stop();
    } catch (const std::exception& e) {
        std::cerr << "norvak-devbackend: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
