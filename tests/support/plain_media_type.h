/*
 * PlainMediaType: the plain AM_MEDIA_TYPE record a case of the media-type
 * rules hands them, built from TypeFields (the fields a case varies) over a
 * format block of exactly cbFormat bytes, or none, so a read past the block
 * shows under AddressSanitizer. It owns nothing the platform would free; the
 * owned copy of a type is the kit's CMediaType. Used by the native and the
 * Windows test programs alike.
 */
#ifndef ORVANE_TESTS_SUPPORT_PLAIN_MEDIA_TYPE_H
#define ORVANE_TESTS_SUPPORT_PLAIN_MEDIA_TYPE_H

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/media_records.h"

namespace orvane_test {

struct TypeFields {
    const GUID* majortype = &MEDIATYPE_Video;
    const GUID* subtype = &MEDIASUBTYPE_RGB24;
    const GUID* formattype = &FORMAT_VideoInfo;
    WORD bitCount = 24;
    LONG width = 320;
    LONG height = 240;
    REFERENCE_TIME avgTimePerFrame = 333333;
    ULONG cbFormat = sizeof(VIDEOINFOHEADER);
    bool hasFormatBlock = true;  // false: pbFormat null, cbFormat as given
};

class PlainMediaType {
public:
    explicit PlainMediaType(const TypeFields& fields) : m_block(fields.hasFormatBlock ? fields.cbFormat : 0)
    {
        VIDEOINFOHEADER info = {};
        info.AvgTimePerFrame = fields.avgTimePerFrame;
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = fields.width;
        info.bmiHeader.biHeight = fields.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = fields.bitCount;
        if (!m_block.empty()) std::memcpy(m_block.data(), &info, std::min<size_t>(m_block.size(), sizeof info));

        m_type = AM_MEDIA_TYPE{};
        m_type.majortype = *fields.majortype;
        m_type.subtype = *fields.subtype;
        m_type.formattype = *fields.formattype;
        m_type.bFixedSizeSamples = TRUE;
        m_type.lSampleSize = 1;
        m_type.cbFormat = fields.cbFormat;
        m_type.pbFormat = fields.hasFormatBlock ? m_block.data() : nullptr;
    }
    PlainMediaType(const PlainMediaType&) = delete;
    PlainMediaType& operator=(const PlainMediaType&) = delete;

    AM_MEDIA_TYPE& Type() { return m_type; }
    // The VIDEOINFOHEADER of the block, for cases that set fields TypeFields has not.
    VIDEOINFOHEADER* VideoInfo()
    {
        return m_block.size() >= sizeof(VIDEOINFOHEADER) ? reinterpret_cast<VIDEOINFOHEADER*>(m_block.data())
                                                         : nullptr;
    }

private:
    std::vector<BYTE> m_block;
    AM_MEDIA_TYPE m_type;
};

}  // namespace orvane_test

#endif
