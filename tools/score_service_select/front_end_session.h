// One front-end connection: whole requests in, replies out, as the script says.
#pragma once

#include <string>

#include "score_book.h"
#include "service_script.h"

namespace score_service {

// What the transport is to do after handing bytes in.
struct SessionOutput {
  std::string send;
  bool close = false;  // after `send` has gone out
};

class FrontEndSession {
 public:
  FrontEndSession(ScoreBook& book, ServiceScript& script, const Journal& journal, int id);
  ~FrontEndSession();  // the connection's login ends with it
  FrontEndSession(const FrontEndSession&) = delete;
  FrontEndSession& operator=(const FrontEndSession&) = delete;

  SessionOutput Receive(const std::string& bytes);

 private:
  void Handle(const std::string& packet, SessionOutput& out);
  uint8_t OnLogin(const std::string& packet);
  uint8_t OnRegister(const std::string& packet);
  uint8_t OnUpload(const std::string& packet);
  bool GivenAck(uint8_t type, uint8_t* ack);
  void Answer(uint8_t type, uint8_t ack, SessionOutput& out);
  void Note(const std::string& line);

  ScoreBook& book_;
  ServiceScript& script_;
  const Journal& journal_;
  int id_;
  std::string stream_;
};

// The reply a router sends as soon as a client connects.
std::string RouterAnswer(const ServiceScript& script, uint16_t ownFrontEndPort, const Journal& journal);

}  // namespace score_service
