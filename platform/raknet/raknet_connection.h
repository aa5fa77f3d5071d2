// The state of a peer's connections and connection attempts: private to
// the kit (raknet.cpp), and read by its datagram fuzzer.
#pragma once

#include "raknet.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace RakNet {

struct RakPeerInterface::Connection {
    SystemAddress addr;
    RakNetGUID guid;
    uint32_t nextSend = 0;
    uint32_t nextRecv = 0;
    struct Unacked {
        std::vector<uint8_t> datagram;
        std::chrono::steady_clock::time_point sent;
    };
    std::map<uint32_t, Unacked> unacked;
    std::deque<std::vector<uint8_t>> backlog;  // pieces waiting for the window
    std::map<uint32_t, std::pair<bool, std::vector<uint8_t>>> early;
    size_t earlyBytes = 0;
    std::vector<uint8_t> assembling;
    bool dropping = false;
    std::chrono::steady_clock::time_point lastHeard = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastSent = std::chrono::steady_clock::now();
};

struct RakPeerInterface::Attempt {
    std::string password;
    int tries = 0;
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
};

} // namespace RakNet
