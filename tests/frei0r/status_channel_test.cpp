// orvane.so's status records: each a JSON object on one line, texts escaped,
// appended to the file ORVANE_STATUS names and to nothing without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "frei0r/status_channel.h"
#include "test_paths.h"

namespace {

using namespace orvane_bridge;

// Each expected string is spelled out in full, so the order of the fields, the spacing and the
// closing newline are all part of what is checked.
TEST(StatusChannel, RecordsAreOneLineOfJsonEach)
{
    UpRecord up{"/home/me/fx/in \"v\".dll", 32, 64, 48};
    EXPECT_EQ("{\"record\": \"up\", \"instance\": 1, \"pid\": 42, \"plugin\": \"/home/me/fx/in \\\"v\\\".dll\", "
              "\"bits\": 32, \"width\": 64, \"height\": 48}\n",
              UpLine(1, 42, up));
    FailedRecord failed{"crash", "FF_PROCESSFRAME", "access violation", "a\\b\nc\x01", 12, 2};
    EXPECT_EQ("{\"record\": \"failed\", \"instance\": 2, \"pid\": 42, \"kind\": \"crash\", \"call\": \"FF_PROCESSFRAME\", "
              "\"fault\": \"access violation\", \"message\": \"a\\\\b\\u000ac\\u0001\", \"exit\": 12, \"frames\": 2}\n",
              FailedLine(2, 42, failed));
    EXPECT_EQ("{\"record\": \"end\", \"instance\": 3, \"pid\": 42, \"frames\": 250}\n", EndLine(3, 42, 250));
}

TEST(StatusChannel, AppendsToTheFileTheEnvironmentNames)
{
    const std::string path = orvane_test::ScratchDir("status_channel") + "status.txt";
    // WriteStatus appends, so a file left by an earlier run would fail both the check for no file
    // and the exact comparison at the end.
    std::remove(path.c_str());
    unsetenv("ORVANE_STATUS");
    WriteStatus("{\"record\": \"end\"}\n");
    std::ifstream none(path);
    EXPECT_FALSE(none.good()) << "no file without ORVANE_STATUS";

    setenv("ORVANE_STATUS", path.c_str(), 1);
    WriteStatus("first\n");
    WriteStatus("second\n");
    // The environment belongs to the whole process: left set, it would send later tests' records
    // to this file.
    unsetenv("ORVANE_STATUS");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ("first\nsecond\n", text.str());
}

}  // namespace
