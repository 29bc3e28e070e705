// Reading the platform's filter list: see filter_list.h.
#include "filter_list.h"

#include "byte_reader.h"
#include "com_ptr.h"
#include "hresult_checks.h"

namespace orvane_test {

namespace {

// Gives an empty string when the property is missing or is not a string, so callers cannot tell
// those cases from an empty value.
std::wstring PropertyText(IPropertyBag* bag, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR) text = value.bstrVal;
    // Frees the BSTR that Read allocated; text already has its own copy.
    VariantClear(&value);
    return text;
}

std::vector<uint8_t> PropertyBytes(IPropertyBag* bag, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    std::vector<uint8_t> bytes;
    // Only an array of bytes is accepted; the type must be checked before parray is touched,
    // because the VARIANT's members share storage.
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == (VT_ARRAY | VT_UI1)) {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(value.parray, &data))) {
            const auto* first = static_cast<const uint8_t*>(data);
            // rgsabound[0].cElements is the full byte count for a one-dimensional array, the shape
            // expected here. The copy must be made before SafeArrayUnaccessData ends the access to
            // the data.
            bytes.assign(first, first + value.parray->rgsabound[0].cElements);
            SafeArrayUnaccessData(value.parray);
        }
    }
    VariantClear(&value);
    return bytes;
}

// The GUID at an offset from the FilterData blob's start (GUID_NULL for offset
// 0); the reading goes on where it was.
GUID GuidAt(ByteReader& blob, DWORD offset)
{
    if (!offset) return GUID_NULL;
    // Remembers the place in the sequential fields, so that reading a GUID stored elsewhere in the
    // blob does not disturb the reads that follow.
    const size_t back = blob.Position();
    blob.Seek(offset);
    const GUID guid = blob.Read<GUID>();
    blob.Seek(back);
    return guid;
}

}  // namespace

std::vector<FilterRecord> Records(IEnumMoniker* monikers)
{
    std::vector<FilterRecord> records;
    IMoniker* moniker = nullptr;
    // Next returns S_OK only when it delivered the one moniker asked for, so S_FALSE at the end of
    // the list stops the loop as an error does.
    while (monikers && monikers->Next(1, &moniker, nullptr) == S_OK) {
        IPropertyBag* bag = nullptr;
        // A moniker whose property bag cannot be opened is left out of the result, but is still
        // released below.
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
            records.push_back(
                {PropertyText(bag, L"CLSID"), PropertyText(bag, L"FriendlyName"), PropertyBytes(bag, L"FilterData")});
            bag->Release();
        }
        moniker->Release();
    }
    if (monikers) monikers->Release();
    return records;
}

std::vector<FilterRecord> LegacyFilterRecords(REFCLSID clsid)
{
    ComPtr<ICreateDevEnum> devices;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                     devices.PutVoid()));
    if (!devices) return {};
    IEnumMoniker* monikers = nullptr;
    // For an empty category this succeeds with S_FALSE and leaves the enumerator null, which
    // Records accepts.
    devices->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &monikers, 0);

    // A GUID in braces takes 38 characters and the terminating null one more, so 40 is enough.
    WCHAR wanted[40];
    StringFromGUID2(clsid, wanted, 40);
    std::vector<FilterRecord> matching;
    for (FilterRecord& record : Records(monikers)) {
        // The comparison ignores case because the hex digits may be spelled either way. Moving is
        // fine, as the record belongs to a temporary list that dies after the loop.
        if (_wcsicmp(record.clsid.c_str(), wanted) == 0) matching.push_back(std::move(record));
    }
    return matching;
}

void RemoveLegacyFilter(REFCLSID clsid)
{
    ComPtr<IFilterMapper2> mapper;
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   mapper.PutVoid())))
        mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, clsid);
}

::testing::AssertionResult ParseFilterData(const std::vector<uint8_t>& filterData, RegisteredFilter* filter)
{
    ByteReader blob(filterData);
    const DWORD version = blob.Read<DWORD>();
    // The merit is stored before the version is checked, so *filter can be partly filled when the
    // result is a failure.
    filter->merit = blob.Read<DWORD>();
    const DWORD pins = blob.Read<DWORD>();
    blob.Read<DWORD>();  // reserved
    if (version != 2) return ::testing::AssertionFailure() << "FilterData version " << version;
    filter->pins.clear();
    // The Failed() test ends the loop early when the blob runs out, however large a pin count it
    // claims.
    for (DWORD i = 0; i < pins && !blob.Failed(); ++i) {
        const DWORD signature = blob.Read<DWORD>();
        // The signature is four characters read as a little-endian DWORD. For pin 0 they are
        // "0pi3", bytes 30 70 69 33 in hex, giving 0x33697030; pin 1 gives 0x33697031.
        if (signature != (static_cast<DWORD>('0' + i) | 'p' << 8 | 'i' << 16 | '3' << 24))
            return ::testing::AssertionFailure() << "pin " << i << " has signature " << std::hex << signature;
        RegisteredPin pin{};
        pin.flags = blob.Read<DWORD>();
        blob.Read<DWORD>();  // instances
        const DWORD types = blob.Read<DWORD>();
        pin.mediums = blob.Read<DWORD>();
        // The inner Read takes the offset field and moves past it; GuidAt then returns to that
        // place, so the pin's types come next.
        pin.category = GuidAt(blob, blob.Read<DWORD>());
        for (DWORD t = 0; t < types && !blob.Failed(); ++t) {
            const DWORD typeSignature = blob.Read<DWORD>();
            // Type numbering starts again at 0 for each pin: the first type is "0ty3", or
            // 0x33797430.
            if (typeSignature != (static_cast<DWORD>('0' + t) | 't' << 8 | 'y' << 16 | '3' << 24))
                return ::testing::AssertionFailure() << "pin " << i << " type " << t << " has signature " << std::hex
                                                     << typeSignature;
            blob.Read<DWORD>();  // reserved
            const GUID major = GuidAt(blob, blob.Read<DWORD>());
            const GUID minor = GuidAt(blob, blob.Read<DWORD>());
            pin.types.push_back({major, minor});
        }
        // These offsets are read only to move past them, so that the next pin's signature is the
        // next value read.
        for (DWORD m = 0; m < pin.mediums; ++m) blob.Read<DWORD>();  // offsets of the mediums
        filter->pins.push_back(pin);
    }
    // Checked once after the loops, since a blob that runs short ends them without a result of its
    // own.
    if (blob.Failed())
        return ::testing::AssertionFailure() << "FilterData of " << filterData.size() << " bytes is short";
    return ::testing::AssertionSuccess();
}

}  // namespace orvane_test
