/*
 * ComInit: COM for the lifetime of one scope on the current thread.
 *
 *   ComInit com;                       // multithreaded apartment
 *   ASSERT_HR(S_OK, com.Result());
 *   ComInit ui(COINIT_APARTMENTTHREADED);   // for windows and property pages
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_COM_INIT_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_COM_INIT_H

#include <windows.h>
#include <objbase.h>

namespace orvane_test {

class ComInit {
public:
    explicit ComInit(DWORD model = COINIT_MULTITHREADED) : m_hr(CoInitializeEx(nullptr, model)) {}
    // Uninitialises only what this object initialised (S_OK and S_FALSE both count).
    ~ComInit()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;

    // CoInitializeEx's answer: S_OK, S_FALSE when the thread had COM already,
    // RPC_E_CHANGED_MODE when it is in the other apartment model.
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

}  // namespace orvane_test

#endif
