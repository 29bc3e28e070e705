/*
 * orvane: the command-line host of the Orvane filter (commands/commands.h).
 */
#include "tools/orvane/commands/commands.h"

#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    return RunCommandLine(std::vector<std::wstring>(argv + 1, argv + argc));
}
