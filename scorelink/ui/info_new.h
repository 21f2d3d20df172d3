// The login window: shows the login page, starts the session worker, checks what the player
// types and hands requests on through the session's LoginRequests, and closes on the worker's
// reports or once the worker thread has ended.
#pragma once

#include <windows.h>

#include <string>

#include "ui/html_dialog.h"
#include "ui/session_link.h"

namespace scorelink {

class CInfoNew : public HtmlDialog {
 public:
  // The line over the page's bottom strip that tells the player the session is trying the next
  // server; hidden otherwise.
  static constexpr int kStatusLineId = 401;

  CInfoNew();

  void SetWorkerRoutine(LPTHREAD_START_ROUTINE routine) { workerRoutine_ = routine; }
  // Where the player's requests go; without one, checked requests go nowhere.
  void SetSession(LoginRequests* session) { session_ = session; }
  HANDLE WorkerThread() const { return workerThread_; }

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  void OnElementClick(const std::string& id) override;
  void DoDataExchange() override;

 private:
  void OnTimer(UINT_PTR id);
  void OnSessionStatus(WPARAM status);
  void OnButtonLogin();
  void OnButtonReg();
  void OnPlayNow();
  LRESULT OnNcHitTest(WPARAM wparam, LPARAM lparam);
  void ShowStatusLine(const wchar_t* text);

  // Never closed: the process keeps it until it ends, and a later showing tests it is set.
  HANDLE workerThread_ = nullptr;
  LPTHREAD_START_ROUTINE workerRoutine_ = nullptr;
  LoginRequests* session_ = nullptr;
  std::string userName_;
  std::string userPwd_;
  std::string regName_;
  std::string regPwd_;
  std::string cRegPwd_;
  std::string regEmail_;
  bool closing_ = false;
};

}  // namespace scorelink
