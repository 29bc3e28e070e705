/*
 * The server test module loaded into the test process with LoadLibraryA, with
 * its exports (ComServerModule) and probe at hand. Unloaded at the end of the test.
 */
#ifndef ORVANE_TESTS_WINDOWS_KIT_SERVER_SERVER_MODULE_H
#define ORVANE_TESTS_WINDOWS_KIT_SERVER_SERVER_MODULE_H

#include <windows.h>

#include <string>

#include "com_server_module.h"
#include "server_test_probe.h"

class ServerModule : public orvane_test::ComServerModule {
public:
    ServerModule();

    static std::string Path();

    ServerTestProbe& Probe() const { return *m_probe; }

private:
    ServerTestProbe* m_probe;
};

#endif
