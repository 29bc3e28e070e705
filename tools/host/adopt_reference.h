/*
 * AdoptReference: a ComPtr that takes over the first reference of an object
 * just created, without a reference of its own. mingw-w64's ComPtr::Attach
 * adds one (WRL's does not), so a new object attached that way would live
 * for ever, and with it whatever it holds (the AVI source holds INPUT open,
 * which then cannot be replaced under --force IN IN).
 *
 *   created->NonDelegatingAddRef();                 // the count is 1
 *   ComPtr<CAviSource> source = AdoptReference(created);  // and stays 1
 */
#ifndef ORVANE_TOOLS_HOST_ADOPT_REFERENCE_H
#define ORVANE_TOOLS_HOST_ADOPT_REFERENCE_H

#include <wrl/client.h>

// `object` holds one reference (or is null), which the result owns.
template <class T>
Microsoft::WRL::ComPtr<T> AdoptReference(T* object)
{
    Microsoft::WRL::ComPtr<T> owner;
    *owner.GetAddressOf() = object;
    return owner;
}

#endif
