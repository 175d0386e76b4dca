/*
 * Opens the system's math library to check that functions are found and called through typed
 * pointers, and that failures name the missing function or library.
 */
#include <gtest/gtest.h>

#include "base/shared_library.h"

namespace larkpen {
namespace {

TEST(SharedLibrary, FindsFunctionsAndNamesWhatIsMissing) {
  auto math = SharedLibrary::open("libm.so.6");
  ASSERT_TRUE(math.ok()) << math.error().message;
  double (*cosine)(double) = nullptr;
  math->find("cos", cosine);
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_TRUE(math->check().ok());

  void (*absent)() = nullptr;
  math->find("larkpen_no_such_function", absent);
  // A later find that succeeds does not clear the earlier failure; check still reports the absent
  // function.
  math->find("sin", cosine);
  EXPECT_EQ(absent, nullptr);
  ASSERT_FALSE(math->check().ok());
  EXPECT_EQ(math->check().error().message, "libm.so.6 lacks larkpen_no_such_function");

  auto missing = SharedLibrary::open("liblarkpen-no-such-library.so.0");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("liblarkpen-no-such-library.so.0"), std::string::npos);
}

}  // namespace
}  // namespace larkpen
