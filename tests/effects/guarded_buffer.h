/*
 * GuardedBuffer: bytes that end exactly where a page the process may not
 * touch begins, so a loop that reads or writes even one byte past them
 * faults at once instead of going unnoticed (a host's frame buffer may end
 * at a page boundary just the same). The bytes before them on their first
 * page hold a known value, so a write before the start shows too.
 */
#ifndef ORVANE_TESTS_EFFECTS_GUARDED_BUFFER_H
#define ORVANE_TESTS_EFFECTS_GUARDED_BUFFER_H

#include <cstddef>
#include <cstdint>

namespace orvane_test {

class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    // False when anything wrote to the bytes before Data().
    bool LeadUntouched() const;

private:
    uint8_t* m_base = nullptr;
    std::size_t m_mapped = 0;
    uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace orvane_test

#endif
