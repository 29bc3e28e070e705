/*
 * Adopt: a ComPtr that takes over the one reference a new object came with.
 * mingw-w64's ComPtr::Attach adds a reference of its own (the platform's
 * does not), so an object handed to it would never be freed.
 */
#ifndef ORVANE_TOOLS_ORVANE_ADOPT_H
#define ORVANE_TOOLS_ORVANE_ADOPT_H

#include <wrl/client.h>

template <typename T>
Microsoft::WRL::ComPtr<T> Adopt(T* object)
{
    Microsoft::WRL::ComPtr<T> held;
    *held.GetAddressOf() = object;  // as it stands: no reference added
    return held;
}

#endif
