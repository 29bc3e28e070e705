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
 *
 *   AggregatingOuter aggregate;            // one that reaches its inner object
 *   aggregate.m_pInner = CPluginHostFilter::CreateInstance(&aggregate, &hr);
 *   aggregate.QueryInterface(IID_IBaseFilter, &filter);
 *   EXPECT_EQ(aggregate.m_cRef, 2);
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_FAKE_UNKNOWNS_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_FAKE_UNKNOWNS_H

#include <windows.h>
#include <unknwn.h>

#include "kit/com_object.h"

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

// An outer object that aggregates an object of the kit: it answers IUnknown
// itself and every other interface through the inner object's non-delegating
// IUnknown, and counts its references (1: the test's own).
class AggregatingOuter : public IUnknown {
public:
    INonDelegatingUnknown* m_pInner = nullptr;  // set once the inner object exists
    LONG m_cRef = 1;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_pInner->NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_cRef); }
};

}  // namespace orvane_test

#endif
