/*
 * Parses the header in one template that takes either a cursor over bytes in memory or a file
 * stream wrapped to offer the same read and skip. Fields are taken in file order and the first
 * failure ends the parse, with the fields read so far left in the header. On success the source
 * stands at the first packed entry.
 */
#include "host/AddressLibraryHeader.h"

#include <cstring>
#include <istream>

namespace REL::database {

bool istream_t::skip(std::size_t count) {
    // Moving to the end makes later reads fail as well, so nothing is taken from the middle of a
    // cut field.
    if (remaining() < count) {
        cursor_ = end_;
        return false;
    }
    cursor_ += count;
    return true;
}

template <class T> bool istream_t::read(T& value) {
    if (remaining() < sizeof(T)) {
        cursor_ = end_;
        return false;
    }
    std::memcpy(&value, cursor_, sizeof(T));
    cursor_ += sizeof(T);
    return true;
}

// The template's body is visible only here, so other source files can link to just these types.
template bool istream_t::read(std::uint8_t&);
template bool istream_t::read(std::uint16_t&);
template bool istream_t::read(std::uint32_t&);
template bool istream_t::read(std::uint64_t&);
template bool istream_t::read(std::int32_t&);

namespace {

class FileSource {
  public:
    explicit FileSource(std::istream& file) : file_(file) {}
    template <class T> bool read(T& value) {
        return static_cast<bool>(file_.read(reinterpret_cast<char*>(&value), sizeof(T)));
    }
    bool skip(std::size_t count) {
        // Seeking past the end is not an error by itself; the next read fails.
        return static_cast<bool>(file_.seekg(static_cast<std::streamoff>(count), std::ios::cur));
    }

  private:
    std::istream& file_;
};

template <class Source> HeaderRead ReadHeaderFrom(Source& in, header_t& header) {
    if (!in.read(header.format)) {
        return HeaderRead::kShortRead;
    }
    if (header.format != kFormat) {
        return HeaderRead::kUnsupportedFormat;
    }
    for (auto& part : header.version.parts) {
        std::int32_t value = 0;
        if (!in.read(value)) {
            return HeaderRead::kShortRead;
        }
        // Four bytes are consumed, but only the low 16 bits are kept: 65537 would become 1.
        part = static_cast<std::uint16_t>(value);
    }
    std::uint32_t nameLength = 0;
    // The name is passed over, not stored; the operands must keep the file's order.
    if (!in.read(nameLength) || !in.skip(nameLength) || !in.read(header.pointerSize) ||
        !in.read(header.addressCount)) {
        return HeaderRead::kShortRead;
    }
    return HeaderRead::kRead;
}

} // namespace

HeaderRead ReadHeader(istream_t& in, header_t& header) {
    return ReadHeaderFrom(in, header);
}

HeaderRead ReadHeader(std::istream& file, header_t& header) {
    FileSource in(file);
    return ReadHeaderFrom(in, header);
}

} // namespace REL::database
