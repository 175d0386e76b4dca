// A page call as the router sees it, and its one answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "json/value.h"

namespace larkpen {

// The shell can deliver raw bytes instead of JSON; no command takes them.
struct RawBody {
  std::vector<uint8_t> bytes;
};

using Arguments = std::variant<json::Value, RawBody>;

// Byte bodies that the page sent ahead of the call and the call took along,
// by the id that an argument names one with ("__BYTES__:" and the id). A
// bytes argument moves its body out; what is left goes with the call.
using CallBodies = std::unordered_map<std::string, std::vector<uint8_t>>;

struct Answer {
  bool ok = false;
  std::string text;  // JSON text on success, the error string on failure

  static Answer success(std::string json_text) { return {true, std::move(json_text)}; }
  static Answer failure(std::string message) { return {false, std::move(message)}; }
};

// Called exactly once, from any thread.
using Responder = std::function<void(Answer)>;

struct PageCall {
  std::string name;
  Arguments arguments;
  Responder respond;
  CallBodies bodies;
};

}  // namespace larkpen
