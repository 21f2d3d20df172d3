// The settings record: product defaults, and a scoped override that always puts the old value back.
#include "config/settings.h"

#include <gtest/gtest.h>

#include "scoped_setting.h"

using namespace scorelink;
using namespace testing_support;

TEST(Settings, ProductDefaultsAndScopedOverrides) {
  EXPECT_EQ(CurrentSettings().replyDeadlineMs, 60000u);
  EXPECT_EQ(CurrentSettings().configWebHost.rfind("http", 0), 0u) << "the build setting";
  EXPECT_EQ(CurrentSettings().noticeBox, nullptr);
  // Each call returns what it replaced, so this pair checks the default of 100 and puts it back
  // for later tests.
  EXPECT_EQ(SetSetting(&Settings::replyStepMs, 7u), 100u) << "returns the old value";
  EXPECT_EQ(SetSetting(&Settings::replyStepMs, 100u), 7u);
  {
    // Overrides nest and end in reverse order: 60000 becomes 300, then 20, and goes back to 300
    // and 60000.
    ScopedSetting<unsigned> outer(&Settings::replyDeadlineMs, 300u);
    {
      ScopedSetting<unsigned> inner(&Settings::replyDeadlineMs, 20u);
      ScopedSetting<std::string> host(&Settings::accountWebHost, std::string("http://127.0.0.1:1"));
      EXPECT_EQ(CurrentSettings().replyDeadlineMs, 20u);
    }
    EXPECT_EQ(CurrentSettings().replyDeadlineMs, 300u);
  }
  EXPECT_EQ(CurrentSettings().replyDeadlineMs, 60000u);
  // The product's host is a build setting, so the test can only check that the override is gone.
  EXPECT_EQ(CurrentSettings().accountWebHost.rfind("http://127.0.0.1:1", 0), std::string::npos);
}
