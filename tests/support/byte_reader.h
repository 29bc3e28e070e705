/*
 * ByteReader: reads the fields of a binary record front to back, as file
 * formats and the platform's resources lay them out. Integers are read in
 * little-endian order on any host; other records (a GUID) are copied as they
 * stand. A field that does not fit whole in what is left reads as zero, marks
 * the reader failed and leaves it at the end, so every later field reads as
 * zero too. The reader does not own the bytes.
 *
 *   ByteReader r(bytes);                       // bytes outlive r
 *   const uint32_t size = r.Read<uint32_t>();
 *   const int16_t x = r.Read<int16_t>();
 *   if (r.Failed()) return "short record";
 */
#ifndef ORVANE_TESTS_SUPPORT_BYTE_READER_H
#define ORVANE_TESTS_SUPPORT_BYTE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace orvane_test {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}
    // A temporary would be gone before the first read.
    explicit ByteReader(std::vector<uint8_t>&&) = delete;

    bool Failed() const { return m_failed; }
    size_t Position() const { return m_at; }
    size_t Size() const { return m_size; }
    // Any position; past the end, the next read fails.
    void Seek(size_t position) { m_at = position; }

    template <class T>
    T Read()
    {
        static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>, "a plain field");
        T value{};
        if (m_at > m_size || m_size - m_at < sizeof value) {
            m_failed = true;
            m_at = m_size;
            return value;
        }
        if constexpr (std::is_integral_v<T>) {
            using Bits = std::make_unsigned_t<T>;
            Bits bits = 0;
            for (size_t i = 0; i < sizeof value; ++i)
                bits = static_cast<Bits>(bits | Bits{m_data[m_at + i]} << (8 * i));
            value = static_cast<T>(bits);
        } else {
            std::memcpy(&value, m_data + m_at, sizeof value);
        }
        m_at += sizeof value;
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_failed = false;
};

}  // namespace orvane_test

#endif
