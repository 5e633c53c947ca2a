#pragma once
// Draws typed values from the front of a fuzz input; past its end every value is zero.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzz {

class ByteReader {
  public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    template <class T> T Take() {
        T value{};
        const std::size_t count = sizeof(T) < size_ ? sizeof(T) : size_;
        if (count > 0) {
            std::memcpy(&value, data_, count);
        }
        data_ += count;
        size_ -= count;
        return value;
    }
    bool TakeBool() { return (Take<std::uint8_t>() & 1) != 0; }

    // A length byte, then up to that many bytes.
    std::string TakeText() {
        std::size_t length = Take<std::uint8_t>();
        length = length < size_ ? length : size_;
        std::string text(reinterpret_cast<const char*>(data_), length);
        data_ += length;
        size_ -= length;
        return text;
    }
    std::string TakeRest() {
        std::string text(reinterpret_cast<const char*>(data_), size_);
        data_ += size_;
        size_ = 0;
        return text;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

} // namespace fuzz
