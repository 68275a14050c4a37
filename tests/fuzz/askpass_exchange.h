#pragma once

#include <string>
#include <vector>

// Real exchanges of the askpass protocol, captured on the wire between the built helper and the
// core's broker: the helper talks to a socket of ours, which hands its request on to the broker
// and the broker's answer back.
namespace corvane::fuzz {

struct AskPassExchange {
    // The broker's token, which every request carries.
    std::string token;
    std::string request;
    std::string answer;
};

// One exchange for each kind of prompt, among them one that is not UTF-8, the longest prompt
// and the longest answer; made once per corpus run.
const std::vector<AskPassExchange>& askpass_exchanges();

}  // namespace corvane::fuzz
