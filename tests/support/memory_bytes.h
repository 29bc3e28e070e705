/*
 * MemoryBytes: an AVI reader's bytes (tools/orvane/filters/avi_reader.h) from
 * memory, counting every read and those that reach past the end, for the
 * reader's tests and its fuzz target.
 *
 *   MemoryBytes file(BuildAvi(shape));
 *   ReadAviVideo(file, &video, &reason);
 *   EXPECT_EQ(0, file.ReadsPastEnd());
 */
#ifndef ORVANE_TESTS_SUPPORT_MEMORY_BYTES_H
#define ORVANE_TESTS_SUPPORT_MEMORY_BYTES_H

#include "tools/orvane/filters/avi_reader.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvane_test {

class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, void* bytes, uint32_t size) override
    {
        ++m_reads;
        if (offset > m_bytes.size() || size > m_bytes.size() - offset) {
            ++m_cReadsPastEnd;
            return false;
        }
        std::memcpy(bytes, m_bytes.data() + offset, size);
        return true;
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    uint64_t Reads() const { return m_reads; }
    int ReadsPastEnd() const { return m_cReadsPastEnd; }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_reads = 0;
    int m_cReadsPastEnd = 0;
};

}  // namespace orvane_test

#endif
