// CMediaType and the AM_MEDIA_TYPE helpers.
#include "kit/media_type.h"

#include <cstring>

namespace {

// Manages the memory behind media type records: the free functions copy and free the format block
// and the pUnk reference, and the class calls them from its copy constructors, assignment and
// destructor. Length changes go through one helper that swaps the block. Copying overwrites its
// target without freeing, so a constructor starts from this empty record and an assignment frees
// first.
const AM_MEDIA_TYPE kEmptyType = {GUID_NULL, GUID_NULL, TRUE, FALSE, 1, GUID_NULL, nullptr, 0, nullptr};

// A format block of exactly length bytes in place of the type's own, with its
// leading bytes when keepContents is set. Null, the old block untouched, when
// memory runs out; null, and no block, for length 0.
BYTE* ReplaceFormatBuffer(CMediaType& type, ULONG length, bool keepContents)
{
    if (length == type.cbFormat && (type.pbFormat || length == 0)) return type.pbFormat;
    if (length == 0) {
        type.ResetFormatBuffer();
        return nullptr;
    }
    // The new block exists before the old one goes, which is what lets a failure leave the type
    // intact.
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block) return nullptr;
    // Growing from 40 to 88 bytes copies 40 and leaves the other 48 uninitialised; shrinking from
    // 88 to 40 copies 40.
    if (keepContents && type.pbFormat)
        std::memcpy(block, type.pbFormat, type.cbFormat < length ? type.cbFormat : length);
    type.ResetFormatBuffer();
    type.pbFormat = block;
    type.cbFormat = length;
    return block;
}

}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE(kEmptyType) {}

CMediaType::CMediaType(const GUID* type) : AM_MEDIA_TYPE(kEmptyType)
{
    majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr) : AM_MEDIA_TYPE(kEmptyType)
{
    HRESULT hr = CopyMediaType(this, &type);
    // phr is written on failure only, so the caller sets it to a success code beforehand.
    if (FAILED(hr) && phr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& type, HRESULT* phr) : AM_MEDIA_TYPE(kEmptyType)
{
    HRESULT hr = CopyMediaType(this, &type);
    if (FAILED(hr) && phr) *phr = hr;
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type)
{
    Set(type);
    return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type)
{
    // Assigning a type to itself must stop here: freeing first would destroy the block about to be
    // copied.
    if (&type == this) return S_OK;
    FreeMediaType(*this);
    return CopyMediaType(this, &type);
}

bool CMediaType::operator==(const CMediaType& type) const
{
    // Sample size, the two flags and pUnk take no part. Equal lengths are established here, so the
    // memcmp below stays inside both blocks.
    if (!IsEqualGUID(majortype, type.majortype) || !IsEqualGUID(subtype, type.subtype) ||
        !IsEqualGUID(formattype, type.formattype) || cbFormat != type.cbFormat) {
        return false;
    }
    return cbFormat == 0 || std::memcmp(pbFormat, type.pbFormat, cbFormat) == 0;
}

BOOL CMediaType::IsValid() const
{
    return !IsEqualGUID(majortype, GUID_NULL);
}

ULONG CMediaType::GetSampleSize() const
{
    return bFixedSizeSamples ? lSampleSize : 0;
}

void CMediaType::SetSampleSize(ULONG size)
{
    if (size == 0) {
        bFixedSizeSamples = FALSE;
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    if (length != 0 && format == pbFormat) {
        // Our own block again: keep it if the length fits, else a copy first.
        return ReallocFormatBuffer(length) != nullptr;
    }
    // Null also stands for the success of length 0, hence the second test; format is not read then
    // and may be null.
    if (!AllocFormatBuffer(length) && length != 0) return FALSE;
    if (length != 0) std::memcpy(pbFormat, format, length);
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    return ReplaceFormatBuffer(*this, length, false);
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    return ReplaceFormatBuffer(*this, length, true);
}

void CMediaType::ResetFormatBuffer()
{
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType()
{
    FreeMediaType(*this);
    // FreeMediaType leaves the GUIDs, flags and sample size as they were, so they are reset here.
    static_cast<AM_MEDIA_TYPE&>(*this) = kEmptyType;
}

BOOL CMediaType::MatchesPartial(const CMediaType* partial) const
{
    if (!IsEqualGUID(partial->majortype, GUID_NULL) && !IsEqualGUID(majortype, partial->majortype)) {
        return FALSE;
    }
    if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(subtype, partial->subtype)) {
        return FALSE;
    }
    // Only the partial side has wildcards: a GUID_NULL of ours does not match a named field. An
    // open format type skips the block as well.
    if (!IsEqualGUID(partial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, partial->formattype) || cbFormat != partial->cbFormat) return FALSE;
        if (cbFormat != 0 && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0) return FALSE;
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

void WINAPI FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.cbFormat != 0) CoTaskMemFree(type.pbFormat);
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (!type) return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    *target = *source;
    // After the plain copy both records share source's pointers until the target's are replaced. A
    // block without a length, or a length without a block, is copied as no format.
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            // Nothing copied is owned: no block, and no uncounted pUnk for a
            // later FreeMediaType to release.
            target->cbFormat = 0;
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        target->cbFormat = 0;
        target->pbFormat = nullptr;
    }
    // Counted last, past the only point of failure, so the error path has no reference to give
    // back.
    if (target->pUnk) target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source)
{
    AM_MEDIA_TYPE* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type) return nullptr;
    // A failed copy owns nothing, so only the record itself is freed.
    if (FAILED(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}
