/*
 * The steps every enumerator of the kit takes alike (CEnumPins,
 * CEnumMediaTypes): the rules of Next's out-pointers, VFW_E_ENUM_OUT_OF_SYNC
 * once the owner's version has changed, and the walk from the current
 * position. The enumerator says, in a lambda, what stands at a position: how
 * it hands out the item there (Next), or only whether there is one (Skip).
 * Private to the kit's enumerators.
 */
#ifndef ORVANE_KIT_ENUM_STEPS_H
#define ORVANE_KIT_ENUM_STEPS_H

#include <windows.h>
#include <vfwmsgs.h>

namespace kit_enum {

// IEnum*::Next. fetch(position, &items[i]) hands out the item at position
// (counted or allocated for the caller) and answers true, or answers false
// where the list ends; each item handed out moves the position on.
template <class Item, class Fetch>
HRESULT Next(ULONG count, Item* items, ULONG* pcFetched, bool outOfSync, int& position, Fetch fetch)
{
    if (!items) return E_POINTER;
    // The count may be omitted only when one item is asked for.
    if (!pcFetched && count != 1) return E_POINTER;
    if (pcFetched) *pcFetched = 0;
    if (outOfSync) return VFW_E_ENUM_OUT_OF_SYNC;

    ULONG fetched = 0;
    while (fetched < count && fetch(position, &items[fetched])) {
        ++position;
        ++fetched;
    }
    if (pcFetched) *pcFetched = fetched;
    return fetched == count ? S_OK : S_FALSE;
}

// IEnum*::Skip. has(position) answers whether an item stands there; skipping
// past the end stops there and answers S_FALSE.
template <class Has>
HRESULT Skip(ULONG count, bool outOfSync, int& position, Has has)
{
    if (outOfSync) return VFW_E_ENUM_OUT_OF_SYNC;
    for (; count > 0; --count) {
        if (!has(position)) return S_FALSE;
        ++position;
    }
    return S_OK;
}

}  // namespace kit_enum

#endif
