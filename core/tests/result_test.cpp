#include "core/result.h"

#include <gtest/gtest.h>

#include "kit/shell_api.h"

TEST(ToResult, TurnsPlatformErrorsIntoResultCodes) {
    EXPECT_EQ(S_OK, ToResult(0));
    EXPECT_EQ(E_ACCESSDENIED, ToResult(ERROR_ACCESS_DENIED));
    EXPECT_EQ(E_INVALIDARG, ToResult(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(E_OUTOFMEMORY, ToResult(ERROR_OUTOFMEMORY));
    EXPECT_EQ(static_cast<HRESULT>(0x80070002), ToResult(ERROR_FILE_NOT_FOUND));
    // Only the low 16 bits survive; the result is always a failure.
    EXPECT_EQ(static_cast<HRESULT>(0x80071234), ToResult(0xABCD1234));
    EXPECT_LT(ToResult(0x00010000), 0);
}
