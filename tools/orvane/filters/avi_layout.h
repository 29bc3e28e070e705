/*
 * The pieces of the AVI file format (RIFF, with the OpenDML extension for
 * files past 1 GiB) that the tool's reader and writer share: chunk codes,
 * header flags and sizes, and little-endian field access. Portable: no
 * Windows header, so the reader also builds and is tested natively.
 */
#ifndef ORVANE_TOOLS_ORVANE_FILTERS_AVI_LAYOUT_H
#define ORVANE_TOOLS_ORVANE_FILTERS_AVI_LAYOUT_H

#include <cstddef>
#include <cstdint>

namespace avi {

// A four-character code as it reads in the file: FourCC("movi").
constexpr uint32_t FourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// The chunk id of stream `stream`'s data chunks of kind "db" or "dc": "00db".
constexpr uint32_t StreamChunkId(unsigned stream, const char (&kind)[3])
{
    return static_cast<uint32_t>('0' + stream / 10 % 10) | static_cast<uint32_t>('0' + stream % 10) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(kind[0])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(kind[1])) << 24;
}

constexpr uint32_t kRiff = FourCC("RIFF"), kList = FourCC("LIST"), kAvi = FourCC("AVI "), kAvix = FourCC("AVIX"),
                   kHdrl = FourCC("hdrl"), kAvih = FourCC("avih"), kStrl = FourCC("strl"), kStrh = FourCC("strh"),
                   kStrf = FourCC("strf"), kIndx = FourCC("indx"), kOdml = FourCC("odml"), kDmlh = FourCC("dmlh"),
                   kMovi = FourCC("movi"), kRec = FourCC("rec "), kIdx1 = FourCC("idx1"), kJunk = FourCC("JUNK"),
                   kVids = FourCC("vids"), kAuds = FourCC("auds"), kDib = FourCC("DIB ");

constexpr uint32_t kChunkHeaderSize = 8;   // id, size
constexpr uint32_t kListHeaderSize = 12;   // 'LIST' or 'RIFF', size, list type
constexpr uint32_t kMainHeaderSize = 56;   // avih
constexpr uint32_t kStreamHeaderSize = 56; // strh
constexpr uint32_t kBitmapHeaderSize = 40; // strf of a video stream: BITMAPINFOHEADER
constexpr uint32_t kExtendedHeaderSize = 248;  // dmlh: the total frame count, then reserved space

constexpr uint32_t kHasIndex = 0x10;        // avih dwFlags: AVIF_HASINDEX
constexpr uint32_t kTrustChunkType = 0x800; // avih dwFlags: AVIF_TRUSTCKTYPE
constexpr uint32_t kKeyFrame = 0x10;        // idx1 dwFlags: AVIIF_KEYFRAME
constexpr uint32_t kIndexEntrySize = 16;    // idx1: id, flags, offset, size

// OpenDML indexes: a super index ('indx' in the stream's strl) lists the
// standard indexes ('ix00' in each movi), which list the chunks.
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;
constexpr uint32_t kSuperIndexHeaderSize = 24;  // + 16 bytes per entry: qwOffset, dwSize, dwDuration
constexpr uint32_t kSuperIndexEntrySize = 16;
constexpr uint32_t kStandardIndexHeaderSize = 24;  // + 8 bytes per entry: dwOffset, dwSize
constexpr uint32_t kStandardIndexEntrySize = 8;
constexpr uint32_t kNotKeyFrame = 0x80000000u;     // standard index dwSize: bit 31 marks a delta frame

// Bytes of a 24-bit row: 3 per pixel, padded to 4.
constexpr uint64_t Rgb24Stride(uint32_t width) { return (uint64_t{width} * 3 + 3) / 4 * 4; }

inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t ReadU64(const uint8_t* p) { return ReadU32(p) | uint64_t{ReadU32(p + 4)} << 32; }
inline void WriteU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void WriteU64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace avi

#endif
