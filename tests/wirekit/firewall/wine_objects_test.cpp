// The manager reaches the platform's own firewall objects through CoCreateInstance. Wine's are
// stubs: the list accepts anything and keeps nothing, and the exception switch is not there.
#include "wirekit/firewall.h"

#include <gtest/gtest.h>

TEST(FireWallPlatform, CallsReachThePlatformObjects) {
  KXPFireWallImpl* fw = KXPFireWallImpl::Instance();
  ASSERT_NE(fw, nullptr);
  EXPECT_EQ(fw->AddAuthorizedApp("C:\\Games\\smoke.exe", "Smoke"), 1);
  EXPECT_EQ(fw->RemoveApp("C:\\Games\\smoke.exe"), 1);
  EXPECT_EQ(fw->AreExceptionAllowed(), 0);
  KXPFireWallImpl::RemoveInstance();
}
