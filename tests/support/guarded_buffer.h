/*
 * GuardedBuffer: bytes that end exactly where a page the process may not
 * touch begins, or begin exactly where one ends, so a loop that reads or
 * writes even one byte past their end, or before their start, faults at once
 * instead of going unnoticed (a host's frame buffer may end or begin at a
 * page boundary just the same). The other bytes of their pages hold a known
 * value, so a write on the unguarded side shows too.
 */
#ifndef ORVANE_TESTS_SUPPORT_GUARDED_BUFFER_H
#define ORVANE_TESTS_SUPPORT_GUARDED_BUFFER_H

#include <cstddef>
#include <cstdint>

namespace orvane_test {

// Where the inaccessible page lies.
enum class Guarded {
    End,    // right after the last byte
    Start,  // right before the first byte
};

class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size, Guarded side = Guarded::End);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    // False when anything wrote to the bytes around Data() on its pages.
    bool FillerUntouched() const;

private:
    uint8_t* m_base = nullptr;
    std::size_t m_mapped = 0;
    uint8_t* m_usable = nullptr;  // the accessible pages
    std::size_t m_usableSize = 0;
    uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace orvane_test

#endif
