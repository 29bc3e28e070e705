/*
 * FuzzInput: the fuzz targets' input read front to back as the values they
 * build a case from. A value that the rest of the input only partly covers
 * takes what there is (its other bytes zero), and once the input is used up
 * every value is zero, so any input, however short, is a case. The reader
 * does not own the bytes. (ByteReader, for records, instead fails on a short
 * field.)
 *
 *   FuzzInput in(data, size);
 *   const uint8_t choices = in.Take<uint8_t>();
 *   std::vector<uint8_t> block = in.Rest();
 */
#ifndef ORVANE_TESTS_SUPPORT_FUZZ_INPUT_H
#define ORVANE_TESTS_SUPPORT_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orvane_test {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    template <class T>
    T Take()
    {
        T value{};
        const size_t n = m_size < sizeof value ? m_size : sizeof value;
        std::memcpy(&value, m_data, n);
        m_data += n;
        m_size -= n;
        return value;
    }
    // What is left, taken whole.
    std::vector<uint8_t> Rest()
    {
        std::vector<uint8_t> rest(m_data, m_data + m_size);
        m_data += m_size;
        m_size = 0;
        return rest;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

}  // namespace orvane_test

#endif
