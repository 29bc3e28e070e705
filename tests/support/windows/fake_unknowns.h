/*
 * Small COM objects a test hands to the code under test where only their
 * identity and their reference count matter. They live on the test's stack
 * and are never deleted through Release.
 *
 *   CountedUnknown object;                 // answers IUnknown only
 *   IUnknown* objects[] = {&object};
 *   page->SetObjects(1, objects);
 *   EXPECT_EQ(object.References(), 1u);    // the page holds one reference
 *
 *   OuterUnknown outer;                    // the controlling object of an aggregate
 *   factory->CreateInstance(&outer, IID_IUnknown, &inner);
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_FAKE_UNKNOWNS_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_FAKE_UNKNOWNS_H

#include <windows.h>
#include <unknwn.h>

namespace orvane_test {

// Answers IUnknown only and counts the references others hold.
class CountedUnknown : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }
    // References beyond the test's own.
    ULONG References() const { return m_cRef - 1; }

private:
    ULONG m_cRef = 1;
};

// An outer object for aggregation: answers nothing, counts nothing.
class OuterUnknown : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

}  // namespace orvane_test

#endif
