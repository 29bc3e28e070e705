/*
 * ComApartment: COM initialised on the main thread for the scope of a
 * command. A single-threaded apartment, as ordinary DirectShow applications
 * expect.
 */
#ifndef ORVANE_TOOLS_ORVANE_COM_APARTMENT_H
#define ORVANE_TOOLS_ORVANE_COM_APARTMENT_H

#include "tool_error.h"

#include <objbase.h>

class ComApartment {
public:
    ComApartment()
    {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(hr)) throw ToolError(ExitCode::Failed, L"COM does not start: " + DescribeResult(hr));
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() { CoUninitialize(); }
};

#endif
