// Forming the configuration's download address. No Windows headers: these cases also run in the
// native sanitizer build.
#include "config/download_url.h"

#include <gtest/gtest.h>

using namespace scorelink;

TEST(DownloadUrl, TemplatesAreNeverFormats) {
  struct Case {
    const char* urlTemplate;
    int gameId;
    const char* url;
  } cases[] = {
      {"http://h/adsystem/score_%d.html", 31, "http://h/adsystem/score_31.html"},
      {"http://h/adsystem/score_%d.html", -3, "http://h/adsystem/score_-3.html"},
      {"http://h/%d/%d", 7, "http://h/7/7"},
      {"http://h/%s%n%x%20%", 7, "http://h/%s%n%x%20%"},
      {"http://h/no-number", 7, "http://h/no-number"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormDownloadUrl(c.urlTemplate, c.gameId), c.url) << c.urlTemplate;
  EXPECT_EQ(BuiltInConfigTemplate("http://h:8"), "http://h:8/adsystem/score_%d.html");
}
