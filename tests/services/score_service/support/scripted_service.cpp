/*
 * Turns a test's command-line options into a script of misbehaviour and plays it back while the
 * service runs. TakeScriptOptions walks the arguments, and Apply parses each value into the
 * ServiceScript. ScriptedHooks then works from its own copy: GivenAck uses up queued codes and
 * Answer shapes the reply. Options therefore have to be parsed before the hooks are built.
 */
#include "scripted_service.h"

#include <cstdlib>

#include "front_end_session.h"

namespace score_service {
namespace {

// Goes round login, upload, registration and back to login; an unknown type gets login, so the
// result differs from the type passed in.
uint8_t OtherType(uint8_t type) {
  return type == scorelink::kLoginPacket    ? scorelink::kUploadPacket
         : type == scorelink::kUploadPacket ? scorelink::kRegistrationPacket
                                            : scorelink::kLoginPacket;
}

bool Code(const std::string& text, uint8_t* code) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 0);
  // Empty text needs its own test: strtol would stop on the terminator and give 0, a valid code.
  // An overflowing number comes back as the largest or smallest long and fails the range check.
  if (text.empty() || *end != '\0' || value < 0 || value > 255) return false;
  *code = static_cast<uint8_t>(value);
  return true;
}

bool Acks(const std::string& text, ServiceScript& script) {
  static const std::map<std::string, uint8_t> types = {{"login", scorelink::kLoginPacket},
                                                       {"upload", scorelink::kUploadPacket},
                                                       {"register", scorelink::kRegistrationPacket}};
  const size_t eq = text.find('=');
  auto type = types.find(text.substr(0, eq));
  if (eq == std::string::npos || type == types.end()) return false;
  // The added comma ends the last code like the others: login=1,0x10 becomes "1,0x10," and queues
  // 1, then 16. A bare login= yields one empty code, which Code refuses.
  const std::string codes = text.substr(eq + 1) + ",";
  for (size_t from = 0, comma; (comma = codes.find(',', from)) != std::string::npos; from = comma + 1) {
    uint8_t code = 0;
    if (!Code(codes.substr(from, comma - from), &code)) return false;
    script.givenAcks[type->second].push_back(code);
  }
  return true;
}

template <typename Mode>
bool OneOf(const std::string& text, const std::map<std::string, Mode>& modes, Mode* mode) {
  auto it = modes.find(text);
  if (it == modes.end()) return false;
  *mode = it->second;
  return true;
}

// True when `name` is a script option (`taken` then says whether its value was good).
bool Apply(const std::string& name, const std::string& value, ServiceScript& s, bool* taken) {
  if (name == "--router-mode") {
    *taken = OneOf(value, {{"answer", RouterMode::kAnswer}, {"silent", RouterMode::kSilent}}, &s.routerMode);
  } else if (name == "--frontend-mode") {
    *taken = OneOf(value,
                   {{"answer", FrontEndMode::kAnswer},
                    {"silent", FrontEndMode::kSilent},
                    {"wrong-type", FrontEndMode::kWrongType},
                    {"close-mid-packet", FrontEndMode::kCloseMidPacket}},
                   &s.frontEndMode);
  } else if (name == "--ack") {
    *taken = Acks(value, s);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ScriptedHooks::GivenAck(uint8_t type, uint8_t* ack) {
  std::lock_guard<std::mutex> hold(lock_);
  auto given = givenAcks_.find(type);
  // Once a type's queue has run out, false leaves the caller's ack untouched.
  if (given == givenAcks_.end() || given->second.empty()) return false;
  *ack = given->second.front();
  given->second.pop_front();
  return true;
}

void ScriptedHooks::Answer(uint8_t type, uint8_t ack, SessionOutput& out) {
  switch (frontEndMode_) {
    case FrontEndMode::kAnswer:
      out.send += scorelink::AckPacket(type, ack);
      break;
    case FrontEndMode::kSilent:
      break;
    case FrontEndMode::kWrongType:
      out.send += scorelink::AckPacket(OtherType(type), ack);
      break;
    case FrontEndMode::kCloseMidPacket:
      out.send += scorelink::AckPacket(type, ack).substr(0, 3);
      out.close = true;
      break;
  }
}

bool TakeScriptOptions(std::vector<std::string>& args, ServiceScript* script, std::string* error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    bool taken = false;
    // A script option in last place has no value to pair with, so it goes to rest with the other
    // arguments. args itself changes only when the whole walk succeeds.
    if (i + 1 < args.size() && Apply(args[i], args[i + 1], *script, &taken)) {
      if (!taken) {
        *error = "bad option: " + args[i] + " " + args[i + 1];
        return false;
      }
      ++i;
      continue;
    }
    rest.push_back(args[i]);
  }
  args.swap(rest);
  return true;
}

}  // namespace score_service
