#pragma once
// Tests whose point is not the account check run as a user who has signed up
// with the service, so that showing the window asks nothing.
#include <gtest/gtest.h>

#include <ctime>

#include "transport/CookieJar.h"
#include "settings/ServiceHost.h"

class TRegisteredUser : public ::testing::Environment {
public:
  void SetUp() override {
    TCookie c;
    c.Domain = ServiceAddress().Host;
    c.Name = "CVREG";
    c.Value = "test";
    c.Expires = std::time(nullptr) + 24 * 3600;
    ASSERT_TRUE(StoreCookie(c));
  }
};

inline ::testing::Environment* const RegisteredUser = ::testing::AddGlobalTestEnvironment(new TRegisteredUser);
