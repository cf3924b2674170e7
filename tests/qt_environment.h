// The application object every offscreen GUI test runs under: made once per
// test program, before the first test, and destroyed after the last.
#pragma once

#include <gtest/gtest.h>

#include "platform/forms.h"

namespace velmorin::testing {

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "velmorin_test";
        static char* argv[] = {name, nullptr};
        app_ = new platform::TApplication(argc, argv);
        app_->Initialize();
    }
    void TearDown() override { delete app_; }

  private:
    platform::TApplication* app_ = nullptr;
};

// Include in exactly one source file of a test program.
inline const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace velmorin::testing
