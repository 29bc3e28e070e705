/*
 * CaseName: names each case of a table test (INSTANTIATE_TEST_SUITE_P) after
 * the `name` member of its row, so a failure names the row it came from.
 */
#ifndef ORVANE_TESTS_SUPPORT_CASE_NAME_H
#define ORVANE_TESTS_SUPPORT_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

namespace orvane_test {

struct CaseName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return std::string(info.param.name);
    }
};

}  // namespace orvane_test

#endif
