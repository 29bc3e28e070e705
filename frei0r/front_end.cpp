// Finding the front end, see front_end.h.
#include "front_end.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace orvane_bridge {

namespace {

// Picks the executable that starts workers, trying the environment, then the library's
// surroundings, then the system path. A set ORVANE_FRONT decides alone: if it is not executable
// the result is empty, with no fallback.
std::string Parent(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

bool Executable(const std::string& path)
{
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FrontEndPath()
{
    const char* chosen = std::getenv("ORVANE_FRONT");
    if (chosen && *chosen) return Executable(chosen) ? std::string(chosen) : std::string();

    Dl_info self;
    char resolved[PATH_MAX];
    // The address of a function in this library leads to the library's file; realpath resolves
    // links, so the three Parent steps count from its real folder.
    if (dladdr(reinterpret_cast<void*>(&FrontEndPath), &self) && self.dli_fname &&
        realpath(self.dli_fname, resolved)) {
        // <repository>/dist/frei0r-1/orvane.so -> <repository>/bin/orvane
        const std::string beside = Parent(Parent(Parent(resolved))) + "/bin/orvane";
        if (Executable(beside)) return beside;
    }
    return Executable("/usr/bin/orvane") ? "/usr/bin/orvane" : "";
}

}  // namespace orvane_bridge
