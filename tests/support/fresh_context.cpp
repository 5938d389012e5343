// The fresh Context of each test, built and dropped by a listener of GoogleTest's
// events, which runs before a test's fixture is built and after it is gone.
#include "support/fresh_context.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<Context> running;

class FreshContext : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        running.reset();
        running = std::make_unique<Context>();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { running.reset(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshContext);
    return true;
}();

}   // namespace

Context& test_context() { return *running; }
