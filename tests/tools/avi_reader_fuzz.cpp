/*
 * libFuzzer target for the tool's AVI reader (tools/orvane/filters/avi_reader.h),
 * built by the fuzz tree (clang). scripts/test runs it for a few seconds
 * after its regression cases (corpus/avi_reader_fuzz/), scripts/fuzz for as
 * long as asked (scripts/fuzz 10m avi_reader_fuzz).
 *
 * The input is a file. Its headers are read, and when the tool's source
 * would read it, its frames are walked to the end. Besides the sanitizers'
 * own findings it checks what the source relies on: nothing is read past
 * the end of the file; every walk ends, and soon (each chunk takes 8 bytes
 * at least, so no more reads than a few a chunk: a size that wraps an
 * offset would read the same place for ever); frames come in file order and
 * inside the file; and a file it reads has a frame size a sample can carry.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/memory_bytes.h"
#include "tools/orvane/filters/avi_reader.h"

namespace {

using orvane_test::MemoryBytes;

void Require(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "avi_reader_fuzz: %s\n", what);
    std::abort();
}

// Aborts once the reader has read more often than any walk of this file needs.
class BoundedBytes : public MemoryBytes {
public:
    BoundedBytes(const uint8_t* data, size_t size)
        : MemoryBytes(std::vector<uint8_t>(data, data + size)), m_cMostReads(16 + size / 2)
    {
    }
    bool ReadAt(uint64_t offset, void* bytes, uint32_t size) override
    {
        Require(Reads() < m_cMostReads, "more reads than the file has chunks: a walk that does not end");
        return MemoryBytes::ReadAt(offset, bytes, size);
    }

private:
    const uint64_t m_cMostReads;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BoundedBytes file(data, size);
    AviVideo video;
    std::string reason;
    const AviVerdict verdict = ReadAviVideo(file, &video, &reason);
    Require(verdict == AviVerdict::Read || !reason.empty(), "a refusal without its reason");
    if (verdict == AviVerdict::Read) {
        Require(video.width > 0 && video.height != 0, "a frame size of nothing");
        Require(video.frame_bytes > 0 && video.frame_bytes <= 0x7FFFFFFF, "frames no sample can carry");
        Require(video.movi_offset <= video.movi_end && video.movi_end <= size, "a movi list outside the file");
        AviFrameWalker frames(file, video);
        AviFrame frame;
        uint64_t after_last = 0;
        while (frames.Next(&frame)) {
            Require(frame.offset >= after_last, "frames out of file order");
            Require(frame.offset <= size && frame.size <= size - frame.offset, "a frame outside the file");
            after_last = frame.offset + frame.size;
        }
        Require(!frames.Next(&frame), "a walk that goes on after its end");
    }
    Require(file.ReadsPastEnd() == 0, "a read past the end of the file");
    return 0;
}
