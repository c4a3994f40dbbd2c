// A test fixture that keeps the process log's entries, as "error: <text>" for errors and
// "info: <text>" for the rest.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/ServiceLog.h"

namespace qv::test {

class LoggedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ServiceLog().SetCapture([this](LogLevel level, const std::string& message) {
            log.push_back((level == LogLevel::Error ? "error: " : "info: ") + message);
        });
    }
    void TearDown() override { ServiceLog().SetCapture(nullptr); }

    std::vector<std::string> log;
};

}  // namespace qv::test
