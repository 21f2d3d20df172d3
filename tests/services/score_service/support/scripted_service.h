// The score service's test build: misbehaviour on purpose (a router that never answers, replies
// of the wrong type or cut short, acknowledgement codes given in advance) installed through the
// product's hooks. Only tests link this; the product program has no way to misbehave.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/service_requests.h"
#include "score_service.h"

namespace score_service {

enum class RouterMode {
  kAnswer,  // send the list, then close
  kSilent,  // accept and never answer
};

enum class FrontEndMode {
  kAnswer,          // answer every request
  kSilent,          // read requests, never answer
  kWrongType,       // answer with the type byte of another exchange
  kCloseMidPacket,  // send the first bytes of the reply, then close
};

// What the service serves, and how it misbehaves.
struct ServiceScript : ServiceConfig {
  RouterMode routerMode = RouterMode::kAnswer;
  FrontEndMode frontEndMode = FrontEndMode::kAnswer;
  // Acknowledgement codes to give, in order, per request type, before the account table decides
  // again. A given 1 has the effect of a success (logged in, registered, stored).
  std::map<uint8_t, std::deque<uint8_t>> givenAcks;
};

class ScriptedHooks : public ServiceHooks {
 public:
  explicit ScriptedHooks(const ServiceScript& script)
      : routerMode_(script.routerMode), frontEndMode_(script.frontEndMode), givenAcks_(script.givenAcks) {}
  bool RouterAnswers() override { return routerMode_ == RouterMode::kAnswer; }
  bool GivenAck(uint8_t type, uint8_t* ack) override;
  void Answer(uint8_t type, uint8_t ack, SessionOutput& out) override;

 private:
  const RouterMode routerMode_;
  const FrontEndMode frontEndMode_;
  // Shared by every connection, and connections are served on several threads.
  std::mutex lock_;
  std::map<uint8_t, std::deque<uint8_t>> givenAcks_;
};

// Made before the service that is handed them, and ended after it.
struct ScriptedHooksHolder {
  explicit ScriptedHooksHolder(const ServiceScript& script) : hooks(script) {}
  ScriptedHooks hooks;
};

// The product's service with a script's hooks installed.
class ScriptedService : private ScriptedHooksHolder, public ScoreService {
 public:
  explicit ScriptedService(const ServiceScript& script, Journal journal = Journal(),
                           const StoreSettings& store = StoreSettings(),
                           const TransportSettings& transport = TransportSettings(),
                           const PageSettings& page = PageSettings())
      : ScriptedHooksHolder(script), ScoreService(script, std::move(journal), store, transport, page, &hooks) {}
};

// Takes --router-mode answer|silent, --frontend-mode answer|silent|wrong-type|close-mid-packet
// and --ack login|upload|register=CODE[,CODE...] (each with its value) out of `args`; false,
// with the reason, for a malformed one.
bool TakeScriptOptions(std::vector<std::string>& args, ServiceScript* script, std::string* error);

}  // namespace score_service
