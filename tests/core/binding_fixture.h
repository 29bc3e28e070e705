/*
 * Shared fixture of the binding tests, natively and under Wine: a ProbeLog,
 * reset for each test, and a PluginBinding that the tests drive against the
 * real probe library. Declared in this order, so the binding's teardown of the
 * probe is recorded before the log closes.
 */
#ifndef ORVANE_TESTS_NATIVE_BINDING_BINDING_FIXTURE_H
#define ORVANE_TESTS_NATIVE_BINDING_BINDING_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/frame_rows.h"
#include "core/plugin_binding.h"
#include "hresult_checks.h"
#include "loaded_library.h"
#include "probe_log.h"
#include "test_paths.h"

inline bool operator==(const VideoInfoStruct& a, const VideoInfoStruct& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline void PrintTo(const VideoInfoStruct& info, std::ostream* out)
{
    *out << "{" << info.frameWidth << "x" << info.frameHeight << ", depth " << info.bitDepth << ", orientation "
         << info.orientation << "}";
}

namespace orvane_test {

constexpr uint32_t kLoaded = orvane_probe::kEventLoaded;
constexpr uint32_t kUnloaded = orvane_probe::kEventUnloaded;

inline VideoInfoStruct Geometry(uint32_t width, uint32_t height)
{
    return VideoInfoStruct{width, height, FF_DEPTH_24, FF_ORIENTATION_BL};
}

// What an instance id of `value` becomes on this platform (32 bits on 32-bit Windows).
inline uint64_t AsInstanceId(uint64_t value)
{
    return static_cast<uint64_t>(static_cast<FFInstanceID>(value));
}

inline std::vector<uint32_t> CodesOf(const std::vector<ProbeCall>& calls, size_t first = 0)
{
    std::vector<uint32_t> codes;
    for (size_t i = first; i < calls.size(); ++i) codes.push_back(calls[i].code);
    return codes;
}

class ProbeBindingTest : public ::testing::Test {
protected:
    void SetUp() override { log.Reset(); }

    uint32_t LoadProbe(const ProbeAnswers& answers)
    {
        log.SetAnswers(answers);
        return binding.LoadPlugin(probePath.c_str());
    }

    // The calls recorded from index `first` on.
    std::vector<ProbeCall> CallsFrom(size_t first) const
    {
        std::vector<ProbeCall> calls = log.Calls();
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(std::min(first, calls.size())));
        return calls;
    }

    const std::string probePath = ModulePath("probe_plugin");
    ProbeLog log;
    orvane::PluginBinding binding;
};

}  // namespace orvane_test

#endif
