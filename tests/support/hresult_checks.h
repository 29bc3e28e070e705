// EXPECT_HR / ASSERT_HR: compare result codes and print both in hex, with the
// line of the failing check, the way every test of this project reports them.
#ifndef ORVANE_TESTS_SUPPORT_HRESULT_CHECKS_H
#define ORVANE_TESTS_SUPPORT_HRESULT_CHECKS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace orvane_test {

// A result code as failure messages show it: "0x80040212".
inline std::string HexResult(long long code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(code)));
    return text;
}

inline ::testing::AssertionResult ResultCodesEqual(const char* expected_expr, const char* actual_expr,
                                                   long long expected, long long actual)
{
    uint32_t e = static_cast<uint32_t>(expected), a = static_cast<uint32_t>(actual);
    if (e == a) return ::testing::AssertionSuccess();
    char text[64];
    std::snprintf(text, sizeof text, "0x%08X, expected 0x%08X", static_cast<unsigned>(a),
                  static_cast<unsigned>(e));
    return ::testing::AssertionFailure() << actual_expr << " gave " << text << " (" << expected_expr << ")";
}

}  // namespace orvane_test

#define EXPECT_HR(expected, actual) \
    EXPECT_PRED_FORMAT2(::orvane_test::ResultCodesEqual, (long long)(expected), (long long)(actual))
#define ASSERT_HR(expected, actual) \
    ASSERT_PRED_FORMAT2(::orvane_test::ResultCodesEqual, (long long)(expected), (long long)(actual))

#endif
