// Every test in this binary runs with a temporary HOME, also those that never mean to touch
// user folders; tests that need a clean user of their own create another on top of it.
#include "TemporaryUser.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class TemporaryUserEnvironment : public testing::Environment
{
public:
    void SetUp() override { user = std::make_unique<velmor::test::TemporaryUser>(); }
    void TearDown() override { user.reset(); }

private:
    std::unique_ptr<velmor::test::TemporaryUser> user;
};

[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment (new TemporaryUserEnvironment);
} // namespace
