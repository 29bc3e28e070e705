// ServerModule: the server test module, loaded and unloaded around a test.
#include "server_module.h"

#include "test_paths.h"

std::string ServerModule::Path()
{
    return orvane_test::ModulePath("server_test_module");
}

ServerModule::ServerModule() : ComServerModule(Path()), m_probe(nullptr)
{
    if (!Handle()) return;
    auto probeState = reinterpret_cast<ServerTestProbeStateFn>(
        reinterpret_cast<void*>(Export("ServerTestProbeState")));
    if (probeState) m_probe = probeState();
}
