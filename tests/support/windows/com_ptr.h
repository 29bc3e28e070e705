/*
 * ComPtr<T>: holds one counted reference to a COM interface and releases it
 * when it lets go. Copies add a reference, moves hand it over.
 *
 *   ComPtr<IBaseFilter> filter;
 *   HRESULT hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
 *                                 IID_IBaseFilter, filter.PutVoid());
 *   ComPtr<IMediaFilter> media;
 *   hr = filter.As(&media);                        // QueryInterface by __uuidof
 *   ComPtr<IPluginPath> path;
 *   hr = filter.As(IID_IPluginPath, &path);        // interfaces without __uuidof
 * (mingw declares __uuidof for most platform interfaces but not all, e.g. not
 * IMediaEvent: a missing one fails to link with "__mingw_uuidof<...>".)
 *   ComPtr<IPin> pin(raw_pin);                     // shares raw_pin: adds a reference
 *   ComPtr<IPin> owned = ComPtr<IPin>::Adopt(p);   // takes over a reference already owned
 */
#ifndef ORVANE_TESTS_SUPPORT_WINDOWS_COM_PTR_H
#define ORVANE_TESTS_SUPPORT_WINDOWS_COM_PTR_H

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <utility>

namespace orvane_test {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Shares p: adds a reference of its own.
    explicit ComPtr(T* p) : m_p(p)
    {
        if (m_p) m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Takes over a reference the caller already owns, without adding one.
    static ComPtr Adopt(T* p)
    {
        ComPtr result;
        result.m_p = p;
        return result;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Releases what is held and gives the slot for an out argument.
    T** Put()
    {
        Reset();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // Releases the reference held, if any.
    void Reset()
    {
        if (T* p = m_p) {
            m_p = nullptr;
            p->Release();
        }
    }

    // Hands the reference to the caller, who must release it.
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    // QueryInterface into *out (emptied first). E_POINTER when nothing is held.
    template <class U>
    HRESULT As(REFIID iid, ComPtr<U>* out) const
    {
        ComPtr<U> result;
        const HRESULT hr = m_p ? m_p->QueryInterface(iid, result.PutVoid()) : E_POINTER;
        *out = std::move(result);
        return hr;
    }
    template <class U>
    HRESULT As(ComPtr<U>* out) const
    {
        return As(__uuidof(U), out);
    }

private:
    T* m_p = nullptr;
};

}  // namespace orvane_test

#endif
