// Whether a token carries an administrator's rights, judged on real tokens:
// this process's (Wine runs it as an elevated administrator), a standard
// user's made from it, and one that cannot be read.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <functional>
#include <optional>
#include <string>

#include "Handles.h"
#include "LimitedToken.h"
#include "Security.h"
#include "Text.h"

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

// Each token as it is and, where it may be duplicated, as an impersonation
// token of it: the rights are the token's whichever kind it is.
TEST(AdministratorRights, EachTokenHasTheRightsItCarries) {
    struct Case {
        const char* what;
        std::function<framework::UniqueHandle()> token;
        TokenRights expected;
        bool duplicable;
    } const cases[] = {
        {"this process's token, elevated under Wine", [] { return OwnToken(TOKEN_QUERY | TOKEN_DUPLICATE); },
         TokenRights::Administrator, true},
        // The token UAC gives an administrator's standard session: not
        // elevated, the Administrators group deny-only.
        {"a filtered token", [] { return testing_support::LimitedToken(); }, TokenRights::Limited, true},
        // A handle that may neither query nor duplicate proves nothing.
        {"a token that cannot be read", [] { return OwnToken(TOKEN_ADJUST_DEFAULT); }, TokenRights::Unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const framework::UniqueHandle token = c.token();
        if (!token) {
            ADD_FAILURE() << "the token could not be made";
            continue;
        }
        EXPECT_EQ(framework::AdministratorRights(token.Get()), c.expected);
        EXPECT_EQ(framework::HasAdministratorRights(token.Get()), c.expected == TokenRights::Administrator);
        const framework::UniqueHandle impersonation = Identification(token.Get());
        EXPECT_EQ(static_cast<bool>(impersonation), c.duplicable) << "duplicated as an impersonation token";
        if (impersonation) {
            EXPECT_EQ(framework::AdministratorRights(impersonation.Get()), c.expected) << "as an impersonation token";
        }
    }
    EXPECT_EQ(framework::OwnAdministratorRights(), TokenRights::Administrator);
}

std::string SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return {};
    std::string out = framework::Utf8(text);
    LocalFree(text);
    return out;
}

// The user a token stands for, as the text the rule for the local system
// account compares.
TEST(TokenUserSid, IsTheTokensUserWhateverTheTokensRights) {
    const std::optional<std::string> own = framework::OwnTokenUserSid();
    ASSERT_TRUE(own);
    // Wine runs everything as one user of its own, never as SYSTEM.
    EXPECT_EQ(own->rfind("S-1-5-21-", 0), 0u) << *own;

    // The same user through the account database, not the token.
    wchar_t name[256] = {}, domain[256] = {};
    DWORD nameSize = 256, sidSize = SECURITY_MAX_SID_SIZE, domainSize = 256;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    SID_NAME_USE use;
    ASSERT_TRUE(GetUserNameW(name, &nameSize));
    ASSERT_TRUE(LookupAccountNameW(nullptr, name, sid, &sidSize, domain, &domainSize, &use));
    EXPECT_EQ(*own, SidText(sid));

    // A filtered token and an impersonation token of it: the same user.
    const framework::UniqueHandle limited = testing_support::LimitedToken();
    ASSERT_TRUE(limited);
    EXPECT_EQ(framework::TokenUserSid(limited.Get()), own);
    const framework::UniqueHandle impersonation = Identification(limited.Get());
    ASSERT_TRUE(impersonation);
    EXPECT_EQ(framework::TokenUserSid(impersonation.Get()), own);

    // The local system account's SID reads as the rule expects it.
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system;
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize));
    EXPECT_EQ(SidText(system), "S-1-5-18");
}

TEST(TokenUserSid, AnUnreadableTokenHasNone) {
    const framework::UniqueHandle blind = OwnToken(TOKEN_ADJUST_DEFAULT);
    ASSERT_TRUE(blind);
    EXPECT_FALSE(framework::TokenUserSid(blind.Get()));
    EXPECT_FALSE(framework::TokenUserSid(nullptr));
}

}  // namespace
