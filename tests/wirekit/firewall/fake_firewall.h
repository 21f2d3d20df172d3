// In-process stand-ins for the platform's firewall objects, over an in-memory list. Registered
// as the class objects of the manager and the authorised-application classes, they are what
// CoCreateInstance hands to the code under test. Every call is logged, any call can be told to
// fail, throw or answer without a pointer, and the references handed out are counted.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace fakefw {

struct Entry {
  std::wstring path;
  std::wstring name;
  bool enabled;
};

struct Store {
  bool exceptionsNotAllowed = false;
  std::vector<Entry> apps;
};

enum class Fault { None, Fail, Throw, NullOut };

// The call named `step` (as logged) misbehaves as `fault`. Creation steps cannot throw: the
// platform's CoCreateInstance sits between them and the caller.
struct Plan {
  std::string step;
  Fault fault = Fault::None;
  HRESULT failure = E_FAIL;
};

extern Store store;
extern Plan plan;
extern std::vector<std::string> calls;

// References held on fake objects right now, summed over every live object.
long References();

// Empties the list, the log and the plan.
void Reset();

// Registers both class objects on the calling thread for the lifetime of the object.
class Registration {
 public:
  Registration();
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  DWORD manager_cookie_ = 0;
  DWORD app_cookie_ = 0;
};

}  // namespace fakefw
