#pragma once
// The address library file's header (format, game version, name, pointer
// size, entry count), read the same way from bytes in memory and from the
// file, so a second plug-in can stop after the header without reading the
// entries. What goes wrong is an answer; the database words it.

#include "host/AddressLibraryVersion.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>

namespace REL::database {

inline constexpr std::int32_t kFormat = 2;

struct header_t {
    std::int32_t format = 0;
    Version version;
    std::int32_t pointerSize = 0;
    std::uint32_t addressCount = 0;
};

// A bounds-checked little-endian cursor over bytes already in memory.
class istream_t {
  public:
    istream_t(const std::uint8_t* data, std::size_t size) : cursor_(data), end_(data + size) {}
    explicit istream_t(std::span<const std::uint8_t> bytes) : istream_t(bytes.data(), bytes.size()) {}

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - cursor_); }
    const std::uint8_t* position() const { return cursor_; }
    bool skip(std::size_t count);
    template <class T> bool read(T& value);

  private:
    const std::uint8_t* cursor_;
    const std::uint8_t* end_;
};

enum class HeaderRead : std::uint8_t {
    kRead,
    kShortRead,         // a failed or short read
    kUnsupportedFormat, // header.format is not kFormat; nothing after it was read
};

HeaderRead ReadHeader(istream_t& in, header_t& header);
// From the file, which is left positioned after the header.
HeaderRead ReadHeader(std::istream& file, header_t& header);

} // namespace REL::database
