// The builder's UTF-8 <-> UTF-16 conversion: whole units, the framework's
// policy, held to the framework's own cases (Utf16Cases.h).
#include "Utf16.h"

#include <gtest/gtest.h>

#include "Utf16Cases.h"

namespace {

using builder::Utf16FromUtf8;
using builder::Utf8FromUtf16;

TEST(Utf16Test, WellFormedTextRoundTrips) {
    for (const auto& c : utf16_cases::kWellFormed) {
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.what;
        EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.what;
    }
}

TEST(Utf16Test, IllFormedInputBecomesOneReplacementASequence) {
    for (const auto& c : utf16_cases::kIllFormedUtf8) EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.what;
    for (const auto& c : utf16_cases::kIllFormedUtf16) EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.what;
}

}  // namespace
