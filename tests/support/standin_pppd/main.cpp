// A stand-in for pppd in tests: it reads pppd's arguments and options file (with the
// option rules pppd documents), takes the password from the passwordfd descriptor, makes a
// TUN interface with the link's addresses in the caller's network namespace, writes
// pppd-style log lines to the log file and ends as the script says. It answers ICMP echo
// requests sent across the link, so traffic moves both byte counters.
//
// The script (file named by NORVAK_STANDIN_SCRIPT; missing: come up and stay up) holds
// lines of:  log TEXT | exit CODE | stall | addresses LOCAL PEER | drop-after MS |
//            silent-after MS | ignore-term | report PATH
// "silent-after" plays the server that stops answering: after MS the link gives up as
// pppd does when its echo requests go unanswered (the address goes at once), then
// lingers in the terminate exchange for 10 s before it exits with 15.
// "log" lines are written before the outcome; "exit" ends with that code instead of
// coming up; "stall" neither comes up nor ends.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ppp_option_reader.h"

extern char** environ;

namespace {

volatile sig_atomic_t terminated = 0;
void onTerm(int) {
    terminated = 1;
}

std::string logPath;

void logLine(const std::string& line) {
    if (logPath.empty()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    std::ofstream(logPath, std::ios::app) << line << "\n";
}

bool runIp(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>("ip")};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::uint16_t checksum(const unsigned char* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) sum += (data[i] << 8) | data[i + 1];
    if (length & 1) sum += data[length - 1] << 8;
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// Turns an ICMP echo request into its reply in place; false for any other packet.
bool echoReply(unsigned char* packet, std::size_t length) {
    if (length < 28 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_ICMP) return false;
    std::size_t header = (packet[0] & 15) * 4;
    if (length < header + 8 || packet[header] != ICMP_ECHO) return false;
    for (int i = 0; i < 4; ++i) std::swap(packet[12 + i], packet[16 + i]);
    packet[header] = ICMP_ECHOREPLY;
    packet[header + 2] = packet[header + 3] = 0;
    std::uint16_t sum = checksum(packet + header, length - header);
    packet[header + 2] = static_cast<unsigned char>(sum >> 8);
    packet[header + 3] = static_cast<unsigned char>(sum & 0xff);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // pppd's arguments: "file PATH" and options given directly.
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "file" && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            std::stringstream text;
            text << in.rdbuf();
            for (auto& word : norvak::test::readPppOptionWords(text.str())) words.push_back(word);
        } else {
            words.push_back(arg);
        }
    }
    static const std::map<std::string, int> kWithValue = {{"linkname", 1},
                                                          {"ifname", 1},
                                                          {"logfile", 1},
                                                          {"user", 1},
                                                          {"plugin", 1},
                                                          {"passwordfd", 1},
                                                          {"pty", 1},
                                                          {"lcp-echo-interval", 1},
                                                          {"lcp-echo-failure", 1},
                                                          {"logfd", 1},
                                                          {"name", 1},
                                                          {"remotename", 1},
                                                          {"ipparam", 1},
                                                          {"ip-up-script", 1},
                                                          {"ip-down-script", 1}};
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (kWithValue.count(words[i]) && i + 1 < words.size()) {
            values[words[i]] = words[i + 1];
            ++i;
        } else {
            flags.push_back(words[i]);
        }
    }
    logPath = values["logfile"];

    std::string password;
    if (values.count("passwordfd")) {
        int fd = std::atoi(values["passwordfd"].c_str());
        char buffer[512];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) password.append(buffer, n);
        close(fd);
    }

    // The script.
    std::vector<std::string> logs;
    std::optional<int> exitCode;
    bool stall = false, ignoreTerm = false;
    std::string local = "10.66.0.2", peer = "10.66.0.1", report;
    std::optional<int> dropAfter, silentAfter;
    std::vector<std::pair<int, std::string>> logsAfterUp;  // milliseconds after up, line
    int announceAfter = 0;  // milliseconds between the addresses and their log lines
    if (const char* scriptPath = std::getenv("NORVAK_STANDIN_SCRIPT")) {
        std::ifstream script(scriptPath);
        std::string line;
        while (std::getline(script, line)) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            std::string rest;
            std::getline(words, rest);
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            if (key == "log")
                logs.push_back(rest);
            else if (key == "exit")
                exitCode = std::atoi(rest.c_str());
            else if (key == "stall")
                stall = true;
            else if (key == "ignore-term")
                ignoreTerm = true;
            else if (key == "log-after-up") {
                std::istringstream after(rest);
                int milliseconds = 0;
                after >> milliseconds;
                std::string text;
                std::getline(after, text);
                logsAfterUp.emplace_back(milliseconds, text.empty() ? text : text.substr(1));
            } else if (key == "announce-after") {
                announceAfter = std::atoi(rest.c_str());
            } else if (key == "drop-after")
                dropAfter = std::atoi(rest.c_str());
            else if (key == "silent-after")
                silentAfter = std::atoi(rest.c_str());
            else if (key == "report")
                report = rest;
            else if (key == "addresses")
                std::istringstream(rest) >> local >> peer;
        }
    }
    if (!report.empty()) {
        std::ofstream out(report);
        out << "pid=" << getpid() << "\n";
        for (const auto& [name, value] : values)
            out << "option:" << name << "=" << hexOf(value) << "\n";
        for (const auto& flag : flags) out << "flag:" << flag << "\n";
        out << "password=" << hexOf(password) << "\n";
    }

    signal(SIGTERM, ignoreTerm ? SIG_IGN : onTerm);
    signal(SIGINT, onTerm);
    signal(SIGHUP, onTerm);

    const std::string ifname = values["ifname"].empty() ? "ppp0" : values["ifname"];
    logLine("Using interface " + ifname);
    for (const auto& line : logs) logLine(line);
    if (exitCode) {
        logLine("Exit.");
        return *exitCode;
    }
    while (stall && !terminated) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (terminated) {
        logLine("Terminating on signal 15");
        return 5;
    }

    int tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
    if (tun < 0 || ioctl(tun, TUNSETIFF, &request) != 0) {
        logLine("Couldn't open the /dev/ppp device: standin has no TUN");
        return 4;
    }
    if (!runIp({"addr", "add", local, "peer", peer, "dev", ifname}) ||
        !runIp({"link", "set", ifname, "up"})) {
        logLine("standin: cannot configure " + ifname);
        return 1;
    }
    logLine("Connect: " + ifname + " <--> /dev/pts/0");
    // A busy pppd: its addresses are set, their log lines come later.
    std::this_thread::sleep_for(std::chrono::milliseconds(announceAfter));
    logLine("local  IP address " + local);
    logLine("remote IP address " + peer);

    const auto upAt = std::chrono::steady_clock::now();
    unsigned char packet[65536];
    for (;;) {
        if (terminated) {
            logLine("Terminating on signal 15");
            logLine("Connection terminated.");
            close(tun);
            return 5;
        }
        const auto upFor = std::chrono::steady_clock::now() - upAt;
        for (auto& [after, text] : logsAfterUp)
            if (!text.empty() && upFor >= std::chrono::milliseconds(after)) {
                logLine(text);
                text.clear();
            }
        if (dropAfter &&
            std::chrono::steady_clock::now() - upAt >= std::chrono::milliseconds(*dropAfter)) {
            logLine("Modem hangup");
            logLine("Connection terminated.");
            close(tun);
            return 16;
        }
        if (silentAfter &&
            std::chrono::steady_clock::now() - upAt >= std::chrono::milliseconds(*silentAfter)) {
            logLine("No response to 5 echo-requests");
            logLine("Serial link appears to be disconnected.");
            runIp({"addr", "flush", "dev", ifname});
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!terminated && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            logLine("Connection terminated.");
            close(tun);
            return 15;
        }
        pollfd wait{tun, POLLIN, 0};
        if (poll(&wait, 1, 20) > 0) {
            ssize_t n = read(tun, packet, sizeof packet);
            if (n > 0 && echoReply(packet, static_cast<std::size_t>(n)))
                (void)!write(tun, packet, static_cast<std::size_t>(n));
        }
    }
}
