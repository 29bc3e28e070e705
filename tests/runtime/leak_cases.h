/*
 * The repeated work a host does with our modules, one row each: loading and
 * freeing Orvane.ax, every shipped effect and every fixture plug-in; the full
 * life of an effect as a host drives it; a plug-in that throws inside itself
 * before it is freed; the module serving a filter as COM loads it, creates
 * one and frees it again; and one filter in a graph swapping between two
 * effects, through IPluginPath::SetPluginPath (which reconnects the output)
 * or IPluginParams::LoadPlugin.
 *
 * Run on the test's thread, with COM initialised (multithreaded). The rows
 * with a filter save its profile value and put it back when they end.
 */
#ifndef ORVANE_TESTS_STRESS_LEAKS_LEAK_CASES_H
#define ORVANE_TESTS_STRESS_LEAKS_LEAK_CASES_H

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace orvane_test {

// One kind of repeated work. Each answer is empty on success, else says what failed.
class LeakCycle {
public:
    virtual ~LeakCycle() = default;
    // Sets up what lasts across cycles (a filter in a graph).
    virtual std::string Start() { return {}; }
    // One cycle.
    virtual std::string Run(uint32_t cycle) = 0;
};

struct LeakCase {
    std::string name;
    std::function<std::unique_ptr<LeakCycle>()> make;
};

// Every row. The shipped effects come from the build (ORVANE_SHIPPED_EFFECTS).
std::vector<LeakCase> LeakCases();

inline void PrintTo(const LeakCase& row, std::ostream* out)
{
    *out << row.name;
}

}  // namespace orvane_test

#endif
