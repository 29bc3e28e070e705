/*
 * The media records of DirectShow that the core's rules read and write:
 * AM_MEDIA_TYPE, VIDEOINFOHEADER, BITMAPINFOHEADER, ALLOCATOR_PROPERTIES, the
 * GUIDs that name types, and the result codes the rules answer.
 *
 * On Windows these come from mingw-w64's headers and libstrmiids. Natively the
 * same records are declared here with the published layout and field names
 * (LONG is 32 bits, as in the published layout), so the rules build and are
 * tested without the platform. Only what the core and its tests use is here.
 */
#ifndef ORVANE_CORE_MEDIA_RECORDS_H
#define ORVANE_CORE_MEDIA_RECORDS_H

#include <cstddef>
#include <cstdint>

// Type identifiers with their published values: X(name, Data1, Data2, Data3, Data4[0..7]).
// Natively they define the constants; on Windows a test holds them against the platform's.
#define ORVANE_MEDIA_GUIDS(X)                                                                   \
    X(MEDIATYPE_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71)   \
    X(MEDIATYPE_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71)   \
    X(MEDIASUBTYPE_RGB24, 0xe436eb7d, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70) \
    X(MEDIASUBTYPE_RGB32, 0xe436eb7e, 0x524f, 0x11ce, 0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70) \
    X(MEDIASUBTYPE_YUY2, 0x32595559, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71)  \
    X(FORMAT_VideoInfo, 0x05589f80, 0xc356, 0x11ce, 0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a)   \
    X(FORMAT_VideoInfo2, 0xf72a76a0, 0xeb0a, 0x11d0, 0xac, 0xe4, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba)

// Result codes with their published values: X(name, value).
#define ORVANE_MEDIA_RESULTS(X)              \
    X(S_OK, 0x00000000)                      \
    X(S_FALSE, 0x00000001)                   \
    X(E_UNEXPECTED, 0x8000FFFF)              \
    X(E_POINTER, 0x80004003)                 \
    X(E_FAIL, 0x80004005)                    \
    X(E_OUTOFMEMORY, 0x8007000E)             \
    X(E_INVALIDARG, 0x80070057)              \
    X(VFW_S_NO_MORE_ITEMS, 0x00040103)       \
    X(VFW_S_NO_STOP_TIME, 0x00040270)        \
    X(VFW_E_TYPE_NOT_ACCEPTED, 0x8004022A)   \
    X(VFW_E_SAMPLE_TIME_NOT_SET, 0x80040249) \
    X(VFW_E_MEDIA_TIME_NOT_SET, 0x80040251)

#if defined(_WIN32)

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <uuids.h>
#include <vfwmsgs.h>

#else  // native: the same records, declared with the published layout

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef int32_t HRESULT;
typedef LONGLONG REFERENCE_TIME;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

struct IUnknown;  // only ever held by address here

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;
};

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

constexpr DWORD BI_RGB = 0;

#define ORVANE_DECLARE_RESULT(name, value) constexpr HRESULT name = static_cast<HRESULT>(value##u);
ORVANE_MEDIA_RESULTS(ORVANE_DECLARE_RESULT)
#undef ORVANE_DECLARE_RESULT

#define ORVANE_DECLARE_GUID(name, ...) extern const GUID name;
ORVANE_MEDIA_GUIDS(ORVANE_DECLARE_GUID)
#undef ORVANE_DECLARE_GUID

#endif  // _WIN32

// The layout every peer of the filter reads; a difference here is a broken ABI.
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14, "BITMAPINFOHEADER layout");
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER is 88 bytes");
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40, "VIDEOINFOHEADER layout");
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48, "VIDEOINFOHEADER layout");
static_assert(sizeof(AM_MEDIA_TYPE) == (sizeof(void*) == 8 ? 88 : 72), "AM_MEDIA_TYPE size");
static_assert(offsetof(AM_MEDIA_TYPE, pbFormat) == (sizeof(void*) == 8 ? 80 : 68), "AM_MEDIA_TYPE layout");
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16, "ALLOCATOR_PROPERTIES is 16 bytes");

#endif  // ORVANE_CORE_MEDIA_RECORDS_H
