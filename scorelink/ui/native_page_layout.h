// Control ids of the native page, one per page element. The page's element names and ids are
// the contract with the window; the numbers only let a player's tools find the controls.
#pragma once

namespace scorelink {

enum NativeElement {
  kElementImage1 = 101,  // login button: shows the login panel
  kElementImage2,        // register button: shows the registration panel
  kElementImage3,        // score query: opens the account page
  kElementImage4,        // PLAY NOW
  kElementButtonLogin = 201,
  kElementButtonReg,
  kElementButtonReset,  // both panels' reset element carries this id
  kElementUserName = 301,
  kElementUserPwd,
  kElementRegName,
  kElementRegPwd,
  kElementCRegPwd,
  kElementRegEmail,
};

// Class of the window that holds the native page's controls.
constexpr wchar_t kNativePageClass[] = L"ScoreLinkNativePage";

}  // namespace scorelink
