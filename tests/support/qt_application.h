#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace norvak::test {

// One QApplication for the whole test program; register it with
// ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment).
class QtApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "norvak-ui-test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

}  // namespace norvak::test
