/*
 * The plug-in path record as SetPluginPath stores it: every byte but the last
 * kept as it came, the text always ending within the 256 bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "case_name.h"
#include "core/plugin_path_record.h"

namespace orvane_test {
namespace {

using orvane::kPluginPathSize;

struct StoreCase {
    const char* name;
    std::string text;        // the record's first bytes
    char filler;             // every byte after them
    std::string storedText;  // the text up to the stored record's terminator
};

void PrintTo(const StoreCase& c, std::ostream* out)
{
    *out << c.name;
}

class StorePluginPathTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StorePluginPathTest, KeepsEveryByteAndEndsTheTextWithinTheRecord)
{
    const StoreCase& c = GetParam();
    char record[kPluginPathSize];
    std::memset(record, c.filler, sizeof record);
    c.text.copy(record, sizeof record);
    char stored[kPluginPathSize];
    std::memset(stored, 0x55, sizeof stored);

    orvane::StorePluginPath(record, stored);

    EXPECT_EQ(c.storedText, std::string(stored, strnlen(stored, sizeof stored))) << c.name;
    ASSERT_LT(strnlen(stored, sizeof stored), sizeof stored) << c.name << ": no terminator";
    EXPECT_EQ(0, std::memcmp(record, stored, kPluginPathSize - 1)) << c.name;
    EXPECT_EQ('\0', stored[kPluginPathSize - 1]) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Records, StorePluginPathTest,
    ::testing::Values(
        StoreCase{"empty", "", '\0', ""},
        StoreCase{"short_with_bytes_after_its_end", std::string("C:\\fx\\a.dll\0junk", 16), 'x',
                  "C:\\fx\\a.dll"},
        StoreCase{"terminator_in_the_last_byte", std::string(255, 'p'), '\0', std::string(255, 'p')},
        StoreCase{"terminated_earlier_with_a_last_byte", std::string(254, 'p') + '\0', 'z',
                  std::string(254, 'p')},
        StoreCase{"no_terminator_is_cut_to_255", std::string(256, 'q'), 'q', std::string(255, 'q')}),
    CaseName());

}  // namespace
}  // namespace orvane_test
