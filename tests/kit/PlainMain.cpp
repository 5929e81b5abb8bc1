// Test entry for tests without the application object.
#include <gtest/gtest.h>

#include "tests/kit/TempHome.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const TTempHome home;
  return RUN_ALL_TESTS();
}
