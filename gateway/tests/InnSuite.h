#pragma once
// A test suite whose tests share one private news server carrying test.one
// and test.two; each test is skipped when this machine cannot run one.
#include <gtest/gtest.h>

#include <string>

#include "gateway/tests/InnServer.h"

class TInnSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Inn = new TInnServer;
    Why = Inn->Start({"test.one", "test.two"});
  }
  static void TearDownTestSuite() {
    delete Inn;
    Inn = nullptr;
  }
  void SetUp() override {
    if (!Why.empty()) GTEST_SKIP() << "INN cannot be started here: " << Why;
  }

  static inline TInnServer* Inn = nullptr;
  static inline std::string Why;
};
