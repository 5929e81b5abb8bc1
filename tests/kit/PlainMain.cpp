// Test entry for tests without the application object.
#include <gtest/gtest.h>

#include "support/core/ProgramError.h"
#include "tests/kit/TempHome.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SetProgramErrorSink([](std::string_view what) { ADD_FAILURE() << "program error: " << what; });
  const TTempHome home;
  return RUN_ALL_TESTS();
}
