// Every editor test runs with a temporary HOME: switching the language or the tooltips
// writes the settings file, which must never be the real user's.
#include "state/TemporaryUser.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class UiTestEnvironment : public testing::Environment
{
public:
    void SetUp() override { user = std::make_unique<velmor::test::TemporaryUser>(); }
    void TearDown() override { user.reset(); }

private:
    std::unique_ptr<velmor::test::TemporaryUser> user;
};

[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment (new UiTestEnvironment);
} // namespace
