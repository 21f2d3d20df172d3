// A server program links the firewall classes from wirekit.dll: construction, destruction
// through the base class and the singleton all come across the import library.
#include <wirekit/firewall.h>

#include <gtest/gtest.h>

TEST(FireWallFromDll, ClassesCrossTheDllBoundary) {
  KFireWallBase* base = new KXPFireWallImpl();
  KXPFireWallImpl* fw = static_cast<KXPFireWallImpl*>(base);
  EXPECT_EQ(fw->Init(), 1);
  EXPECT_EQ(fw->AddAuthorizedApp("C:\\Games\\dll.exe", "Dll"), 1);
  delete base;

  KXPFireWallImpl* single = KXPFireWallImpl::Instance();
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(KXPFireWallImpl::Instance(), single);
  KXPFireWallImpl::RemoveInstance();
}
