// Tests authorization: every right is refused.
#include <Security/Authorization.h>

#include <gtest/gtest.h>

namespace {

// Asks for a right, then tries to run a tool and to free the reference, and expects each call to
// fail. The reference and the pipe start as the non-null value 1, so the null checks prove that
// the failing calls cleared them. The later calls receive the null reference left by the first.
TEST(SecurityAuthorization, RefusesEveryRight)
{
    AuthorizationItem right = {kAuthorizationRightExecute, 0, nullptr, 0};
    AuthorizationRights rights = {1, &right};
    AuthorizationRef authorization = reinterpret_cast<AuthorizationRef>(1);
    EXPECT_EQ(AuthorizationCreate(&rights, nullptr,
                                  kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights,
                                  &authorization),
              errAuthorizationDenied);
    EXPECT_EQ(authorization, nullptr);

    char tool[] = "/bin/true";
    char* arguments[] = {nullptr};
    FILE* pipe = reinterpret_cast<FILE*>(1);
    EXPECT_NE(
        AuthorizationExecuteWithPrivileges(authorization, tool, kAuthorizationFlagDefaults, arguments, &pipe),
        errAuthorizationSuccess);
    EXPECT_EQ(pipe, nullptr);
    EXPECT_EQ(AuthorizationFree(authorization, kAuthorizationFlagDestroyRights), errAuthorizationInvalidRef);
}

} // namespace
