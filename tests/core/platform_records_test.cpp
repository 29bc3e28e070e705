/*
 * The core's own declarations against the platform's: the type identifiers
 * and result codes that the native build defines must carry the values of
 * mingw-w64's headers and libstrmiids, and the buffer request must work
 * against the platform's real memory allocator.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/media_rules.h"
#include "com_init.h"
#include "com_ptr.h"
#include "hresult_checks.h"
#include "plain_media_type.h"

namespace {

TEST(PlatformRecords, TypeIdentifiersHaveThePlatformValues)
{
#define ORVANE_CHECK_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    {                                                                      \
        const GUID listed = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}; \
        EXPECT_TRUE(listed == name) << #name;                              \
    }
    ORVANE_MEDIA_GUIDS(ORVANE_CHECK_GUID)
#undef ORVANE_CHECK_GUID
}

TEST(PlatformRecords, ResultCodesHaveThePlatformValues)
{
#define ORVANE_CHECK_RESULT(name, value) EXPECT_HR(value##u, name) << #name;
    ORVANE_MEDIA_RESULTS(ORVANE_CHECK_RESULT)
#undef ORVANE_CHECK_RESULT
}

class PlatformAllocator : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, m_com.Result());
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                         m_allocator.PutVoid()));
    }
    orvane_test::ComInit m_com;
    orvane_test::ComPtr<IMemAllocator> m_allocator;
};

// One frame and the slack after it (frame_rows.h).
TEST_F(PlatformAllocator, GrantsOneInputFrameAndTheSlack)
{
    orvane_test::TypeFields fields;
    fields.width = 321;
    orvane_test::PlainMediaType input(fields);
    ALLOCATOR_PROPERTIES request = {0, 0, 1, 0};  // as the output pin hands it over
    ASSERT_HR(S_OK, orvane::DecideBufferSize(&input.Type(), m_allocator.Get(), &request));
    EXPECT_EQ(1, request.cBuffers);
    EXPECT_EQ(231360 + 64, request.cbBuffer);

    ALLOCATOR_PROPERTIES granted = {};
    ASSERT_HR(S_OK, m_allocator->GetProperties(&granted));
    EXPECT_EQ(1, granted.cBuffers);
    EXPECT_EQ(231360 + 64, granted.cbBuffer);
}

TEST_F(PlatformAllocator, RefusalComesBackUnchanged)
{
    orvane_test::PlainMediaType input(orvane_test::TypeFields{});
    // The allocator takes no request once committed.
    ALLOCATOR_PROPERTIES first = {1, 16, 1, 0}, granted = {};
    ASSERT_HR(S_OK, m_allocator->SetProperties(&first, &granted));
    ASSERT_HR(S_OK, m_allocator->Commit());
    ALLOCATOR_PROPERTIES request = {0, 0, 1, 0};
    EXPECT_HR(VFW_E_ALREADY_COMMITTED, orvane::DecideBufferSize(&input.Type(), m_allocator.Get(), &request));
    EXPECT_EQ(230400 + 64, request.cbBuffer);
    m_allocator->Decommit();
}

}  // namespace
