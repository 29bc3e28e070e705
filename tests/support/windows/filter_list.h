/*
 * The platform's list of DirectShow filters as host applications read it:
 * the records of the legacy filter category through the system device
 * enumerator (ICreateDevEnum), and a record's FilterData blob (what the
 * filter mapper stored of a REGFILTER2) read back into merit, pins and pin
 * types.
 *
 *   std::vector<FilterRecord> records = LegacyFilterRecords(CLSID_PluginHostFilter);
 *   RegisteredFilter filter;
 *   ASSERT_TRUE(ParseFilterData(records[0].filterData, &filter));
 *   EXPECT_EQ(filter.merit, MERIT_DO_NOT_USE);
 *
 * COM must be initialised on the calling thread.
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_FILTER_LIST_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_FILTER_LIST_H

#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvane_test {

// One moniker's property bag.
struct FilterRecord {
    std::wstring clsid;                // "CLSID", as the bag spells it
    std::wstring name;                 // "FriendlyName"
    std::vector<uint8_t> filterData;   // "FilterData", empty when missing
};

// Every record of an enumeration (released here; null gives none).
std::vector<FilterRecord> Records(IEnumMoniker* monikers);

// The records of one class in CLSID_LegacyAmFilterCategory.
std::vector<FilterRecord> LegacyFilterRecords(REFCLSID clsid);

// Removes the class from CLSID_LegacyAmFilterCategory through the filter
// mapper, as a test cleans up without the code under test; nothing to remove
// is no failure.
void RemoveLegacyFilter(REFCLSID clsid);

struct RegisteredPinType {
    GUID major;
    GUID minor;
};

struct RegisteredPin {
    DWORD flags;  // REG_PINFLAG_B_ZERO, _B_RENDERER, _B_MANY, _B_OUTPUT
    std::vector<RegisteredPinType> types;
    UINT mediums;
    GUID category;  // GUID_NULL when the pin has none
};

struct RegisteredFilter {
    DWORD merit;
    std::vector<RegisteredPin> pins;
};

// Reads a FilterData blob in the mapper's layout (version 2): a header
// {version, merit, pin count, 0}; per pin {"Npi3", flags, instances, type
// count, medium count, category offset}, its types {"Nty3", 0, major offset,
// minor offset} and its medium offsets; GUIDs at offsets from the blob's start
// (offset 0: none). On Windows the filter mapper's IAMFilterData::ParseFilterData
// reads the same blob; Wine 8's crashed inside that call in our test programs
// (it worked in a small program of its own), so the layout is read here.
::testing::AssertionResult ParseFilterData(const std::vector<uint8_t>& filterData, RegisteredFilter* filter);

}  // namespace orvane_test

#endif
