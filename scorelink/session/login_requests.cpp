#include "session/login_requests.h"

#include "session/session_state.h"

namespace scorelink {
namespace {

// The texts are written before the event is signalled: the worker reads them once its wait
// returns, and the event is the only ordering between the two threads.
class SessionRequests : public LoginRequests {
 public:
  void RequestLogin(const std::string& name, const std::string& password) override {
    ScoreSessionState& session = Session();
    session.loginName = name;
    session.loginPassword = password;
    SetEvent(session.requestEvents[kLoginEvent]);
  }

  void RequestRegistration(const std::string& name, const std::string& password, const std::string& email) override {
    ScoreSessionState& session = Session();
    session.regName = name;
    session.regPassword = password;
    session.regEmail = email;
    SetEvent(session.requestEvents[kRegisterEvent]);
  }

  void SwitchServiceOff() override { SetServiceEnabled(false); }
};

SessionRequests g_requests;

}  // namespace

LoginRequests& WindowRequests() { return g_requests; }

}  // namespace scorelink
