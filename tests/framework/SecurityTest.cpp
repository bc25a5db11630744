// Whether a token carries an administrator's rights, judged on real tokens:
// this process's (Wine runs it as an elevated administrator), a standard
// user's made from it, and one that cannot be read.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>

#include "Handles.h"
#include "LimitedToken.h"
#include "Security.h"

namespace {

using framework::TokenRights;

TEST(AdministratorRights, ElevationOrAnEnabledAdministratorsGroupDecides) {
    struct Case {
        std::optional<bool> elevated, enabled;
        TokenRights expected;
    } const cases[] = {
        {.elevated = true, .enabled = true, .expected = TokenRights::Administrator},
        {.elevated = true, .enabled = false, .expected = TokenRights::Administrator},
        {.elevated = true, .enabled = std::nullopt, .expected = TokenRights::Administrator},
        // Without UAC nothing is elevated: the enabled group is the rights.
        {.elevated = false, .enabled = true, .expected = TokenRights::Administrator},
        {.elevated = std::nullopt, .enabled = true, .expected = TokenRights::Administrator},
        {.elevated = false, .enabled = false, .expected = TokenRights::Limited},
        {.elevated = std::nullopt, .enabled = false, .expected = TokenRights::Limited},
        // Not elevated, but the group unread: it might be enabled.
        {.elevated = false, .enabled = std::nullopt, .expected = TokenRights::Unknown},
        {.elevated = std::nullopt, .enabled = std::nullopt, .expected = TokenRights::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(framework::RightsFrom(c.elevated, c.enabled), c.expected)
            << "elevated " << (c.elevated ? int(*c.elevated) : -1) << ", enabled " << (c.enabled ? int(*c.enabled) : -1);
}

framework::UniqueHandle OwnToken(DWORD access) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), access, &token)) return {};
    return framework::UniqueHandle(token);
}

framework::UniqueHandle Identification(HANDLE token) {
    HANDLE duplicate = nullptr;
    if (!DuplicateToken(token, SecurityIdentification, &duplicate)) return {};
    return framework::UniqueHandle(duplicate);
}

TEST(AdministratorRights, AnElevatedTokenHasThemAsPrimaryAndImpersonationToken) {
    const framework::UniqueHandle own = OwnToken(TOKEN_QUERY | TOKEN_DUPLICATE);
    ASSERT_TRUE(own);
    EXPECT_EQ(framework::AdministratorRights(own.Get()), TokenRights::Administrator);
    const framework::UniqueHandle impersonation = Identification(own.Get());
    ASSERT_TRUE(impersonation);
    EXPECT_EQ(framework::AdministratorRights(impersonation.Get()), TokenRights::Administrator);
    EXPECT_EQ(framework::OwnAdministratorRights(), TokenRights::Administrator);
}

// The token UAC gives an administrator's standard session: not elevated, the
// Administrators group deny-only.
TEST(AdministratorRights, AFilteredTokenHasNone) {
    const framework::UniqueHandle limited = testing_support::LimitedToken();
    ASSERT_TRUE(limited);
    EXPECT_EQ(framework::AdministratorRights(limited.Get()), TokenRights::Limited);
    EXPECT_FALSE(framework::HasAdministratorRights(limited.Get()));
    const framework::UniqueHandle impersonation = Identification(limited.Get());
    ASSERT_TRUE(impersonation);
    EXPECT_EQ(framework::AdministratorRights(impersonation.Get()), TokenRights::Limited);
}

// A handle that may neither query nor duplicate proves nothing.
TEST(AdministratorRights, AnUnreadableTokenIsUnknownAndHasNone) {
    const framework::UniqueHandle blind = OwnToken(TOKEN_ADJUST_DEFAULT);
    ASSERT_TRUE(blind);
    EXPECT_EQ(framework::AdministratorRights(blind.Get()), TokenRights::Unknown);
    EXPECT_FALSE(framework::HasAdministratorRights(blind.Get()));
}

}  // namespace
