// Both shipped DLLs carry the version of their generated headers: in the VERSIONINFO resource
// that Explorer and installers read, and in the PE header's image version.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scorelink_version.h"
#include "wirekit/version.h"

namespace {

// What one DLL must report. The numbers are checked against the fixed version block and the PE
// header, the text against the string table.
struct Shipped {
  const char* file;
  int major, minor, patch;
  const char* version;
};

// An entry added here goes through every check below. The file name must stay bare, because it is
// also compared with OriginalFilename, and ImageVersion opens it relative to the current
// directory.
const Shipped kShipped[] = {
    {"scorelink.dll", SCORELINK_VERSION_MAJOR, SCORELINK_VERSION_MINOR, SCORELINK_VERSION_PATCH,
     SCORELINK_VERSION_STRING},
    {"wirekit.dll", WIREKIT_VERSION_MAJOR, WIREKIT_VERSION_MINOR, WIREKIT_VERSION_PATCH, WIREKIT_VERSION_STRING},
};

// Owns a copy of the file's version block. What Fixed() returns points into data_, so it must not
// outlive this object.
class VersionResource {
 public:
  explicit VersionResource(const char* file) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size == 0) return;
    data_.resize(size);
    // A failed read empties the buffer, so Loaded() is false for both ways of failing.
    if (!GetFileVersionInfoA(file, 0, size, data_.data())) data_.clear();
  }
  bool Loaded() const { return !data_.empty(); }

  const VS_FIXEDFILEINFO* Fixed() {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data_.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
    return static_cast<const VS_FIXEDFILEINFO*>(value);
  }

  std::string Text(const char* name) {
    // The key names one string table: language 0409 (US English), code page 04b0 (1200, Unicode).
    // Strings filed under another pair read as "(missing)".
    std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data_.data(), key.c_str(), &value, &length) || length == 0) return "(missing)";
    return static_cast<const char*>(value);
  }

 private:
  std::vector<char> data_;
};

// The optional header's image version, read from the file as the loader reads it.
bool ImageVersion(const char* file, int* major, int* minor) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(IMAGE_DOS_HEADER)) return false;
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
  // The sign of e_lfanew is tested before the cast, since a negative offset would turn into a huge
  // size_t and could wrap the sum. The size test keeps the header reads below inside the buffer.
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
      bytes.size() < static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32))
    return false;
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes.data() + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
  *major = nt->OptionalHeader.MajorImageVersion;
  *minor = nt->OptionalHeader.MinorImageVersion;
  return true;
}

TEST(ShippedDlls, CarryTheVersionOfTheirHeadersWithTheLicence) {
  for (const Shipped& dll : kShipped) {
    SCOPED_TRACE(dll.file);
    VersionResource resource(dll.file);
    ASSERT_TRUE(resource.Loaded()) << "no VERSIONINFO, error " << GetLastError();
    const VS_FIXEDFILEINFO* fixed = resource.Fixed();
    ASSERT_NE(fixed, nullptr);
    // MAKELONG takes the low word first, so version 1.2.3 gives 0x00010002 here and 0x00030000 in
    // the low half, where the patch sits in the upper word.
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(dll.minor, dll.major)));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, dll.patch)));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    EXPECT_EQ(resource.Text("FileVersion"), dll.version);
    EXPECT_EQ(resource.Text("ProductVersion"), dll.version);
    EXPECT_EQ(resource.Text("OriginalFilename"), dll.file);
    EXPECT_EQ(resource.Text("License"), "MIT License");
    EXPECT_NE(resource.Text("LegalCopyright").find("MIT License"), std::string::npos);
    EXPECT_NE(resource.Text("FileDescription"), "(missing)");

    // The image version has no patch field, so only two parts are compared.
    int major = -1, minor = -1;
    ASSERT_TRUE(ImageVersion(dll.file, &major, &minor));
    EXPECT_EQ(major, dll.major);
    EXPECT_EQ(minor, dll.minor);
  }
}

// Both libraries must be raised together, as their version strings have to match. The number packs
// two decimal digits each for minor and patch: 1.2.3 becomes 10203.
TEST(VersionHeaders, AgreeWithTheirParts) {
  EXPECT_EQ(std::to_string(SCORELINK_VERSION_MAJOR) + "." + std::to_string(SCORELINK_VERSION_MINOR) + "." +
                std::to_string(SCORELINK_VERSION_PATCH),
            SCORELINK_VERSION_STRING);
  EXPECT_STREQ(SCORELINK_VERSION_STRING, WIREKIT_VERSION_STRING);
  EXPECT_EQ(SCORELINK_VERSION_NUMBER,
            SCORELINK_VERSION_MAJOR * 10000 + SCORELINK_VERSION_MINOR * 100 + SCORELINK_VERSION_PATCH);
}

}  // namespace
