/*
 * CMediaType, an AM_MEDIA_TYPE that owns its format block and its pUnk
 * reference, and the helpers over plain AM_MEDIA_TYPE records, GetBitmapSize
 * (kit/bitmap_size.h) among them. Every format block and every record handed
 * out comes from CoTaskMemAlloc, as COM callers free them with CoTaskMemFree.
 */
#ifndef ORVANE_KIT_MEDIA_TYPE_H
#define ORVANE_KIT_MEDIA_TYPE_H

#include <windows.h>
#include <strmif.h>

#include "kit/bitmap_size.h"

// CMediaType adds no data and no virtual functions to AM_MEDIA_TYPE, so a
// pointer to either record can be read as the other.
class CMediaType : public AM_MEDIA_TYPE {
public:
    // An empty type: all zero but bFixedSizeSamples TRUE and lSampleSize 1.
    CMediaType();
    explicit CMediaType(const GUID* majortype);
    // Copies; a format block that cannot be allocated leaves the copy without
    // one and stores E_OUTOFMEMORY through phr.
    CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& type, HRESULT* phr = nullptr);
    ~CMediaType();

    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);
    // Same major type, subtype, format type and format bytes.
    bool operator==(const CMediaType& type) const;
    bool operator!=(const CMediaType& type) const { return !(*this == type); }

    // Replaces this type with a copy; E_OUTOFMEMORY when the format block
    // cannot be copied (the type then has none).
    HRESULT Set(const AM_MEDIA_TYPE& type);

    // A major type is set.
    BOOL IsValid() const;

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }

    // Parsers and renderers that size their buffers from lSampleSize ask it.
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const;
    // Non-zero: fixed-size samples of that size. 0: variable-size samples,
    // lSampleSize left as it was.
    void SetSampleSize(ULONG size);
    // For encoders and other filters whose samples differ in size;
    // lSampleSize stays as it was.
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Copies length bytes into a format block of exactly that length.
    BOOL SetFormat(const BYTE* format, ULONG length);
    // A format block of exactly length bytes; its old contents are not kept.
    BYTE* AllocFormatBuffer(ULONG length);
    // A format block of exactly length bytes keeping the leading bytes of the
    // old one; null (the old block untouched) when memory runs out.
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    // Frees what the type owns and makes it empty, as the default constructor does.
    void InitMediaType();

    // Every field the partial type names (major type, subtype, format type
    // with its block) equals ours; GUID_NULL fields match anything.
    BOOL MatchesPartial(const CMediaType* partial) const;
    // The major type or the format type is left open.
    BOOL IsPartiallySpecified() const;
};

static_assert(sizeof(CMediaType) == sizeof(AM_MEDIA_TYPE), "CMediaType must stay a plain AM_MEDIA_TYPE");

// Reads a plain record as a CMediaType (same layout, see above).
inline const CMediaType* AsMediaType(const AM_MEDIA_TYPE* type)
{
    return static_cast<const CMediaType*>(type);
}

// Frees the format block and releases pUnk of a record, leaving it without both.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& type);
// FreeMediaType, then frees the record itself (CoTaskMemFree); null is ignored.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type);
// Copies source into target (which must own nothing): a new format block, one
// more pUnk reference. E_OUTOFMEMORY leaves target with no format and no pUnk.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A CoTaskMemAlloc'd copy of source, for DeleteMediaType; null when memory runs out.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source);

// Frees a record obtained from a sample or an enumerator when it goes out of scope.
class CMediaTypeHolder {
public:
    CMediaTypeHolder() = default;
    explicit CMediaTypeHolder(AM_MEDIA_TYPE* type) : m_pType(type) {}
    ~CMediaTypeHolder() { DeleteMediaType(m_pType); }
    CMediaTypeHolder(const CMediaTypeHolder&) = delete;
    CMediaTypeHolder& operator=(const CMediaTypeHolder&) = delete;

    AM_MEDIA_TYPE* get() const { return m_pType; }
    // Frees the record held and returns the slot for a new one.
    AM_MEDIA_TYPE** Receive()
    {
        Reset();
        return &m_pType;
    }
    void Reset()
    {
        DeleteMediaType(m_pType);
        m_pType = nullptr;
    }

private:
    AM_MEDIA_TYPE* m_pType = nullptr;
};

#endif
