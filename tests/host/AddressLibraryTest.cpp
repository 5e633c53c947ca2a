/*
 * Tests the reading of address library files, from the coding of a single entry up to the fatal
 * report that ends a failed lookup. The decoding tests build a header and entries in memory and
 * require the in-memory decoder and the chunked file decoder to agree. The loading tests write
 * files to a temporary folder and mostly use a fresh game version per table, because a loaded
 * table is shared under a name made of version and platform. The resolver tests run in child
 * processes, since the process-wide table is loaded once and a failure ends the process. Wherever
 * a status is returned, a value in it means failure, so ASSERT_FALSE stands for success.
 */
#include "host/AddressLibrary.h"

#include "host/FatalReport.h"
#include "host/Operations.h"
#include "platform/Platform.h"
#include "support/ChildProcess.h"
#include "support/ChunkSeams.h"
#include "support/LibraryFile.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <istream>
#include <optional>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using REL::IDDatabase;
using REL::Platform;
using REL::Version;
using REL::database::Mapping;
using testlib::Bytes;
using testlib::Pair;
using testlib::Payload;
using testlib::RawEntry;

// The resolver's children see this as the version of their own module, so files they are to accept
// must carry it. Headers written with {} do.
const Version kGame{{1, 9, 71, 0}};

// Keeps the order of the records, so comparing the result with a sorted list checks the sorting as
// well as the values.
std::vector<Pair> Pairs(const std::vector<Mapping>& records) {
    std::vector<Pair> pairs;
    for (const auto& record : records) {
        pairs.push_back({record.id, record.offset});
    }
    return pairs;
}

} // namespace
namespace testlib {
// Has to stand in testlib, the namespace of Pair, for GoogleTest to find it by argument-dependent
// lookup. It sets the stream back to decimal, or later numbers in the same failure message would
// come out in hexadecimal.
void PrintTo(const Pair& pair, std::ostream* out) {
    *out << "(" << pair.id << ", 0x" << std::hex << pair.offset << std::dec << ")";
}
} // namespace testlib
namespace {

struct Decoded {
    // Holds a value when decoding failed. The pairs are then not a result: they are empty after a
    // bad header and whatever the table held after a bad entry.
    REL::Status status;
    std::vector<Pair> pairs;
};

// Chunk sizes up to this many bytes end a chunk somewhere in every few
// entries of a large file, inside entries of every length.
constexpr std::size_t kManySeams = 64;

// Trailing bytes after the last entry are not read; they let every entry be
// decoded by the path for entries far from the end of the file as well. The
// file decoder the plug-in runs must agree at every chunk size.
Decoded Decode(std::int32_t pointerSize, const std::vector<RawEntry>& entries, std::uint32_t count,
               std::size_t trailing) {
    Bytes bytes = testlib::Header({}, pointerSize, count);
    const Bytes body = testlib::Entries(entries);
    bytes.insert(bytes.end(), body.begin(), body.end());
    // With trailing at 0 the last entry ends the file. With 64 there is room behind each entry for
    // the longest one, which takes 17 bytes: a type byte and two 64-bit values.
    bytes.insert(bytes.end(), trailing, 0xEE);
    REL::database::istream_t in(bytes);
    REL::database::header_t header;
    Decoded result;
    result.status = REL::database::read_header(in, header);
    if (result.status) {
        return result;
    }
    // Has to run before unpack_file, while the stream still stands at the first entry. SIZE_MAX
    // sets no limit on the chunk sizes tried, which is affordable because these files hold a few
    // entries.
    EXPECT_EQ(testlib::FileDecodeAgreesAtEveryChunk(header, in.position(), in.remaining(), SIZE_MAX), "");
    // Sized by the count in the header, not by the number of entries given, because unpack_file
    // gets a bare pointer and relies on room for that many records.
    std::vector<Mapping> records(header.addressCount);
    result.status = REL::database::unpack_file(in, header, records.data());
    result.pairs = Pairs(records);
    return result;
}

// Decodes the same entries twice, at the very end of the file and with 64 bytes after them, and
// requires the same outcome. The result near the end is the one returned, so callers see short
// reads as they would happen in a real file.
Decoded Decode(std::int32_t pointerSize, const std::vector<RawEntry>& entries, std::uint32_t count) {
    const Decoded nearTheEnd = Decode(pointerSize, entries, count, 0);
    const Decoded farFromTheEnd = Decode(pointerSize, entries, count, 64);
    // An empty message is how the decoder marks a short read. Such a case cannot be compared with
    // the padded run: there the 0xEE bytes would be taken as the rest of the payload or as further
    // entries.
    const bool shortRead = nearTheEnd.status && nearTheEnd.status->message.empty();
    if (shortRead) {
        return nearTheEnd; // the trailing bytes would complete it
    }
    EXPECT_EQ(nearTheEnd.status.has_value(), farFromTheEnd.status.has_value());
    if (nearTheEnd.status && farFromTheEnd.status) {
        EXPECT_EQ(nearTheEnd.status->message, farFromTheEnd.status->message);
    } else if (!nearTheEnd.status && !farFromTheEnd.status) {
        EXPECT_EQ(nearTheEnd.pairs, farFromTheEnd.pairs);
    }
    return nearTheEnd;
}

// Puts the true number of entries in the header. Tests that need a wrong count call the overload
// above.
Decoded Decode(std::int32_t pointerSize, const std::vector<RawEntry>& entries) {
    return Decode(pointerSize, entries, static_cast<std::uint32_t>(entries.size()));
}

// --- Decoding: every coding of the ID and of the offset, scaled and not ------------

struct DecodeCase {
    const char* name;
    std::int32_t pointerSize;
    // A type byte holds the ID's coding in its low four bits and the offset's in the high four.
    // Codings 0, 6 and 7 are absolute values of 64, 16 and 32 bits, 1 adds one to the previous
    // value, 2 and 3 add and subtract a byte, 4 and 5 add and subtract 16 bits. The top bit 0x80
    // marks a scaled offset, counted in units of the pointer size. For example 0x76 is a 16-bit ID
    // followed by a 32-bit offset.
    std::vector<RawEntry> entries;
    std::vector<Pair> expected; // sorted by ID
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheSortedPairs) {
    const auto& param = GetParam();
    const auto decoded = Decode(param.pointerSize, param.entries);
    // Stops here on failure, because the pairs mean nothing then. The message is read only when a
    // status is there, as GoogleTest evaluates the streamed part on failure alone.
    ASSERT_FALSE(decoded.status) << decoded.status->message;
    EXPECT_EQ(decoded.pairs, param.expected);
}

// What 0 - 1 gives in 64 bits. In SubtractionWrapsAround the first entry steps down from the
// starting 0 to this value and the next one steps up to 0 again, so the sorted result has 0 first.
constexpr std::uint64_t kMax = ~std::uint64_t{0};

// A scaled offset divides the previous offset by the pointer size, applies the step and multiplies
// again. From 0x40 with size 8 the next one is (8 + 1) * 8 = 0x48, and from 0x4F it is (9 + 1) * 8
// = 0x50, as the division drops the rest. With size 4, 0x40 plus two units is (16 + 2) * 4 = 0x48.
// RelativeSteps lists its entries in another order than its results: the IDs run 1000, 1007, 1004,
// 1772, 1516, 70000.
INSTANTIATE_TEST_SUITE_P(
    Codings, DecodeTest,
    testing::Values(
        DecodeCase{"NextAfterAPair",
                   8,
                   {{0x66, Payload<std::uint16_t, std::uint16_t>(100, 0x2000)}, {0x11, {}}},
                   {{100, 0x2000}, {101, 0x2001}}},
        DecodeCase{"ScaledNextOfAnAlignedOffset",
                   8,
                   {{0x66, Payload<std::uint16_t, std::uint16_t>(1, 0x40)}, {0x91, {}}},
                   {{1, 0x40}, {2, 0x48}}},
        DecodeCase{"U16IdThenU32Offset",
                   8,
                   {{0x76, Payload<std::uint16_t, std::uint32_t>(0x1234, 0x89ABCDEF)}},
                   {{0x1234, 0x89ABCDEF}}},
        DecodeCase{"AbsoluteU64",
                   8,
                   {{0x00, Payload<std::uint64_t, std::uint64_t>(0x1122334455667788, 0x0102030405060708)}},
                   {{0x1122334455667788, 0x0102030405060708}}},
        DecodeCase{"RelativeSteps",
                   8,
                   {{0x66, Payload<std::uint16_t, std::uint16_t>(1000, 0x5000)},
                    {0x22, Payload<std::uint8_t, std::uint8_t>(7, 0x10)},         // +u8 +u8
                    {0x33, Payload<std::uint8_t, std::uint8_t>(3, 0x08)},         // -u8 -u8
                    {0x44, Payload<std::uint16_t, std::uint16_t>(0x300, 0x1000)}, // +u16 +u16
                    {0x55, Payload<std::uint16_t, std::uint16_t>(0x100, 0x8)},    // -u16 -u16
                    {0x07, Payload<std::uint32_t, std::uint64_t>(70000, 0x123456789)}},
                   {{1000, 0x5000},
                    {1004, 0x5008},
                    {1007, 0x5010},
                    {1516, 0x6000},
                    {1772, 0x6008},
                    {70000, 0x123456789}}},
        DecodeCase{"ScaledCodings",
                   8,
                   {{0x66, Payload<std::uint16_t, std::uint16_t>(10, 0x100)},
                    {0xA1, Payload<std::uint8_t>(3)},       // (0x20 + 3) * 8
                    {0xB1, Payload<std::uint8_t>(2)},       // (0x23 - 2) * 8
                    {0xC1, Payload<std::uint16_t>(0x100)},  // (0x21 + 0x100) * 8
                    {0xD1, Payload<std::uint16_t>(0x21)},   // (0x121 - 0x21) * 8
                    {0xE1, Payload<std::uint16_t>(0x30)},   // 0x30 * 8
                    {0xF1, Payload<std::uint32_t>(0x1000)}, // 0x1000 * 8
                    {0x81, Payload<std::uint64_t>(5)},      // 5 * 8
                    {0x91, {}}},                            // (5 + 1) * 8
                   {{10, 0x100},
                    {11, 0x118},
                    {12, 0x108},
                    {13, 0x908},
                    {14, 0x800},
                    {15, 0x180},
                    {16, 0x8000},
                    {17, 0x28},
                    {18, 0x30}}},
        DecodeCase{"ScaledBaseOfAnUnalignedOffsetIsTruncated",
                   8,
                   {{0x66, Payload<std::uint16_t, std::uint16_t>(20, 0x4F)}, {0x91, {}}},
                   {{20, 0x4F}, {21, 0x50}}},
        DecodeCase{"OtherPointerSize",
                   4,
                   {{0x66, Payload<std::uint16_t, std::uint16_t>(1, 0x40)}, {0xA1, Payload<std::uint8_t>(2)}},
                   {{1, 0x40}, {2, 0x48}}},
        DecodeCase{"SubtractionWrapsAround",
                   8,
                   {{0x33, Payload<std::uint8_t, std::uint8_t>(1, 1)}, {0x11, {}}},
                   {{0, 0}, {kMax, kMax}}},
        DecodeCase{"UnsortedEntriesAreSorted",
                   8,
                   {{0x66, Payload<std::uint16_t, std::uint16_t>(30, 0x300)},
                    {0x66, Payload<std::uint16_t, std::uint16_t>(10, 0x100)},
                    {0x66, Payload<std::uint16_t, std::uint16_t>(20, 0x200)}},
                   {{10, 0x100}, {20, 0x200}, {30, 0x300}}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Sends one large generated list through encoder, header reader, chunked decoder and in-memory
// decoder, and expects the list back in order of ID. The fixed seed 7 gives the same list on each
// run.
TEST(Decode, RealisticFileRoundTrips) {
    // Enough entries for the radix path; blocks with IDs out of order.
    const auto pairs = testlib::RealisticPairs(20000, 7);
    const Bytes bytes = testlib::EncodeFile({}, 8, pairs);
    REL::database::istream_t in(bytes);
    REL::database::header_t header;
    ASSERT_FALSE(REL::database::read_header(in, header));
    EXPECT_EQ(testlib::FileDecodeAgreesAtEveryChunk(header, in.position(), in.remaining(), kManySeams), "");
    std::vector<Mapping> records(header.addressCount);
    ASSERT_FALSE(REL::database::unpack_file(in, header, records.data()));
    auto expected = pairs;
    // Orders by ID alone and keeps list order for equal IDs. That matches the decoder, which
    // orders equal IDs by offset, as long as any repeated ID in the list has its offsets
    // ascending.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Pair& a, const Pair& b) { return a.id < b.id; });
    EXPECT_EQ(Pairs(records), expected);
}

TEST(Decode, SortOrdersEqualIdsByOffsetAndSortsEveryByte) {
    // Large IDs vary in high bytes too; duplicates end in offset order.
    std::vector<Mapping> records;
    std::mt19937_64 random(3);
    for (std::uint64_t i = 0; i < 5000; ++i) {
        // About one record in a thousand gets ID 42, so around five of the 5000 share it. The
        // others take random 64-bit values, which makes the high bytes matter too. The offset is
        // the index, so list order and offset order are the same for equal IDs.
        records.push_back({random() % 1000 == 0 ? 42 : random(), i});
    }
    auto expected = records;
    // Being stable, this sort by ID leaves the copies of 42 in ascending offset, which is the
    // order demanded of SortByID.
    std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.id < b.id; });
    REL::database::SortByID(records.data(), records.size());
    EXPECT_EQ(Pairs(records), Pairs(expected));
}

// Arrangements that take each way through the sort: windows placed by ID with
// repeats to order by offset, sparse windows, ascending windows, and orders no
// file has, which the sort hands on to its general path part-way through.
struct ArrangementCase {
    const char* name;
    // A function and not a finished list, so the tens of thousands of pairs are built when the
    // case runs and not while the tests are being registered.
    std::function<std::vector<Pair>()> make;
};

// Shuffles each block by itself, so no pair leaves its block and the block size bounds how far it
// can stray. The seed fixes the random numbers, but std::shuffle may use them differently in
// another standard library, so no test should rely on one exact order.
std::vector<Pair> ShuffledInBlocks(std::vector<Pair> pairs, std::size_t block, std::uint32_t seed) {
    std::mt19937_64 random(seed);
    for (std::size_t start = 0; start < pairs.size(); start += block) {
        // The last block is shorter when the length is not a multiple of the block size: 20000
        // pairs in blocks of 6000 leave 2000.
        const auto end = pairs.begin() + static_cast<std::ptrdiff_t>(std::min(start + block, pairs.size()));
        std::shuffle(pairs.begin() + static_cast<std::ptrdiff_t>(start), end, random);
    }
    return pairs;
}

class ArrangementTest : public testing::TestWithParam<ArrangementCase> {};

// Gives the same list to SortByID directly and, encoded as a file, to the decoder. Both have to
// reach the same order, although the decoder may place records while it reads and the sort starts
// from a full table.
TEST_P(ArrangementTest, DecodeAndSortGiveTheOrderByIdThenOffset) {
    const std::vector<Pair> pairs = GetParam().make();
    auto expected = pairs;
    // Comparing both fields leaves ties only between identical pairs, so an unstable sort still
    // has one possible result.
    std::sort(expected.begin(), expected.end(), [](const Pair& a, const Pair& b) {
        return a.id < b.id || (a.id == b.id && a.offset < b.offset);
    });

    std::vector<Mapping> records;
    for (const auto& pair : pairs) {
        records.push_back({pair.id, pair.offset});
    }
    REL::database::SortByID(records.data(), records.size());
    EXPECT_EQ(Pairs(records), expected);

    const Bytes bytes = testlib::EncodeFile({}, 8, pairs);
    REL::database::istream_t in(bytes);
    REL::database::header_t header;
    ASSERT_FALSE(REL::database::read_header(in, header));
    EXPECT_EQ(testlib::FileDecodeAgreesAtEveryChunk(header, in.position(), in.remaining(), kManySeams), "");
    std::vector<Mapping> decoded(header.addressCount);
    ASSERT_FALSE(REL::database::unpack_file(in, header, decoded.data()));
    EXPECT_EQ(Pairs(decoded), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sort, ArrangementTest,
    testing::Values(
        ArrangementCase{"RepeatedIdsInShuffledBlocks",
                        [] {
                            std::vector<Pair> pairs;
                            for (std::uint64_t i = 0; i < 12000; ++i) {
                                // Each ID comes three times with falling offsets: 1000 has
                                // 0x100000, 0xFFFF8 and 0xFFFF0. Ordering by ID alone would leave
                                // them the wrong way round.
                                pairs.push_back({1000 + i / 3, 0x100000 - 8 * i});
                            }
                            // A block of 300 pairs holds 100 complete IDs, so the copies of an ID
                            // stay in one block.
                            return ShuffledInBlocks(pairs, 300, 11);
                        }},
        ArrangementCase{"AscendingWithRepeatsAcrossAWindowEdge",
                        [] {
                            std::vector<Pair> pairs;
                            for (std::uint64_t i = 0; i < 10000; ++i) {
                                // Positions 4090 to 4099 share ID 4090, a run of ten that lies on
                                // both sides of position 4096. The list stays ascending by ID, but
                                // the falling offsets mean the run has to be reversed.
                                const std::uint64_t id = i >= 4090 && i < 4100 ? 4090 : i;
                                pairs.push_back({id, 0x100000 - i});
                            }
                            return pairs;
                        }},
        ArrangementCase{"SparseIdsInShuffledBlocks",
                        [] {
                            std::vector<Pair> pairs;
                            for (std::uint64_t i = 0; i < 10000; ++i) {
                                // Neighbouring IDs are 10007 apart, so a block of 100 pairs
                                // spreads over nearly a million ID values and few of the possible
                                // places are taken.
                                pairs.push_back({10007 * i + 5, 8 * i});
                            }
                            return ShuffledInBlocks(pairs, 100, 12);
                        }},
        ArrangementCase{"BlocksWiderThanAWindow",
                        [] {
                            std::vector<Pair> pairs;
                            for (std::uint64_t i = 0; i < 20000; ++i) {
                                pairs.push_back({i, 8 * i});
                            }
                            // The IDs have no gaps, but within a block of 6000 a record can lie up
                            // to 5999 places from where it belongs.
                            return ShuffledInBlocks(pairs, 6000, 13);
                        }},
        ArrangementCase{"OneRecordFarBack",
                        [] {
                            std::vector<Pair> pairs;
                            for (std::uint64_t i = 1; i <= 10000; ++i) {
                                pairs.push_back({i, 8 * i});
                            }
                            // The smallest ID comes last, after 10000 records already in order.
                            // They all have to move up by one, which cannot be known until the
                            // final entry is read.
                            pairs.push_back({0, 4});
                            return pairs;
                        }},
        ArrangementCase{"SpacedIdsInBlocksOfAThousand",
                        [] { return testlib::SpacedPairs(20000, testlib::ListOrder::kBlocks, 14); }},
        ArrangementCase{"SpacedIdsInNoOrder",
                        [] { return testlib::SpacedPairs(20000, testlib::ListOrder::kRandom, 15); }},
        ArrangementCase{"SpacedIdsById",
                        [] { return testlib::SpacedPairs(20000, testlib::ListOrder::kById, 16); }},
        ArrangementCase{"ByIdWithAShuffledStretch",
                        [] {
                            // Windows in place, then windows to place, then in place again.
                            auto pairs = testlib::SpacedPairs(30000, testlib::ListOrder::kById, 17);
                            std::mt19937_64 random(18);
                            // Shuffles positions 9000 to 12499 and leaves the records before and
                            // after them in order.
                            std::shuffle(pairs.begin() + 9000, pairs.begin() + 12500, random);
                            return pairs;
                        }},
        ArrangementCase{"OneIdRepeatedInNoOrder",
                        [] {
                            std::vector<Pair> pairs;
                            for (std::uint64_t i = 0; i < 12000; ++i) {
                                // Every fifth record has ID 7, which makes 2400 copies, and i =
                                // 11993 adds one more through 12000 - i. The other IDs fall. As
                                // 7919 has no common factor with 12000, no offset occurs twice, so
                                // the copies of 7 have exactly one right order.
                                pairs.push_back({i % 5 == 0 ? 7 : 12000 - i, (i * 7919) % 12000});
                            }
                            return pairs;
                        }},
        ArrangementCase{"Descending",
                        [] {
                            std::vector<Pair> pairs;
                            for (std::uint64_t i = 0; i < 10000; ++i) {
                                // The IDs fall while the offsets rise, so a sort that went by
                                // offset would show up as a fully reversed table.
                                pairs.push_back({10000 - i, 8 * i});
                            }
                            return pairs;
                        }}),
    [](const testing::TestParamInfo<ArrangementCase>& info) { return info.param.name; });

// --- Decoding failures ----------------------------------------------------------

struct DecodeFailureCase {
    const char* name;
    std::int32_t pointerSize;
    std::vector<RawEntry> entries;
    // The count written in the header, which may promise more entries than the bytes hold.
    std::uint32_t count;
    std::string message; // empty: a short read, reported with the path by the load
};

class DecodeFailureTest : public testing::TestWithParam<DecodeFailureCase> {};

TEST_P(DecodeFailureTest, Stops) {
    const auto& param = GetParam();
    const auto decoded = Decode(param.pointerSize, param.entries, param.count);
    // Has to stop the test on success, because the next line reads the message out of the status.
    ASSERT_TRUE(decoded.status);
    EXPECT_EQ(decoded.status->message, param.message);
}

// An ID coding of 8 or more in the low four bits is refused, whatever the high bits say, as 0xF8
// shows. The entry number in the pointer size message counts from 0: entry 0 (0x11) decodes, entry
// 1 (0x91) needs the pointer size. In PayloadCutShort 0x07 calls for 4 + 8 bytes and finds 2. The
// last two cases expect an empty message, the mark of a short read.
INSTANTIATE_TEST_SUITE_P(
    Failures, DecodeFailureTest,
    testing::Values(
        DecodeFailureCase{"TypeEightIsUnhandled", 8, {{0x08, {}}}, 1, "unhandled type"},
        DecodeFailureCase{"TypeFifteenIsUnhandled", 8, {{0x11, {}}, {0x0F, {}}}, 2, "unhandled type"},
        DecodeFailureCase{"HighBitsDoNotMakeATypeValid", 8, {{0xF8, {}}}, 1, "unhandled type"},
        DecodeFailureCase{"ScaledOffsetWithPointerSizeZero",
                          0,
                          {{0x11, {}}, {0x91, {}}},
                          2,
                          "Address library entry 1 has a scaled offset but the pointer size is 0"},
        DecodeFailureCase{"PayloadCutShort", 8, {{0x07, Payload<std::uint16_t>(1)}}, 1, ""},
        DecodeFailureCase{"FewerEntriesThanCounted", 8, {{0x11, {}}}, 2, ""}),
    [](const testing::TestParamInfo<DecodeFailureCase>& info) { return info.param.name; });

// Entries that read differently after the decoder goes back to their start,
// as a file changed during the load would.
class ChangingEntries : public std::streambuf {
  public:
    // Takes both versions of the bytes and starts on the first. The get area points into the
    // member vectors, so they must not be resized after this.
    ChangingEntries(Bytes first, Bytes second) : first_(std::move(first)), second_(std::move(second)) {
        Show(first_);
    }

  protected:
    // Answers just the question for the current position, which is what tellg asks. Other relative
    // seeks report failure with -1, so a decoder that moved in some other way would not pass
    // unnoticed.
    pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode) override {
        if (offset != 0 || direction != std::ios::cur) {
            return pos_type(off_type(-1));
        }
        return pos_type(gptr() - eback());
    }
    // Going to an absolute position is the moment the file changes: from here on the second bytes
    // are shown, at the position asked for. If both versions are equal, this behaves like an
    // ordinary seek.
    pos_type seekpos(pos_type position, std::ios::openmode) override {
        Show(second_);
        setg(eback(), eback() + static_cast<off_type>(position), egptr());
        return position;
    }

  private:
    // Makes the whole vector the get area. underflow is not overridden, so reading past the last
    // byte gives end of file.
    void Show(Bytes& bytes) {
        auto* start = reinterpret_cast<char*>(bytes.data());
        setg(start, start, start + bytes.size());
    }
    Bytes first_;
    Bytes second_;
};

TEST(Decode, EntriesThatChangeBetweenTheTwoReadsAreAShortRead) {
    // Descending IDs: no file's order, so the decoder reads the entries twice.
    std::vector<Pair> pairs;
    for (std::uint64_t i = 0; i < 10000; ++i) {
        pairs.push_back({10000 - i, 8 * i});
    }
    // Encodes the pairs and returns the header apart from the entry bytes, because
    // DecodeSortedFromFile takes a header already read and a stream that starts at the entries.
    // The entry bytes are copied, as the encoded file ends with the lambda.
    const auto body = [](const std::vector<Pair>& entries) {
        Bytes bytes = testlib::EncodeFile({}, 8, entries);
        REL::database::istream_t in(bytes);
        REL::database::header_t header;
        EXPECT_FALSE(REL::database::read_header(in, header));
        return std::make_pair(header, Bytes(in.position(), in.position() + in.remaining()));
    };
    const auto [header, original] = body(pairs);
    auto outOfRange = pairs;
    // An ID the first read never saw: its highest was 10000. A place worked out from the first
    // read's range would lie outside the table.
    outOfRange[5000].id = 20000;
    auto crowded = pairs;
    // Entry 5000 takes the ID of its neighbour, 4999, so ID 5000 is missing and 4999 comes twice.
    // More records now belong to one spot than the first read counted there.
    crowded[5000].id = crowded[5001].id;
    for (const auto& changed : {outOfRange, crowded}) {
        const Bytes second = body(changed).second;
        ChangingEntries entries(original, second);
        std::istream file(&entries);
        std::vector<Mapping> table(header.addressCount);
        const auto result = REL::database::DecodeSortedFromFile(
            file, std::max(original.size(), second.size()), header, table.data());
        EXPECT_EQ(result.kind, REL::database::DecodeResult::Kind::kShortRead);
    }
    // The control case: with equal bytes in both reads the same seeking ends in a decoded table,
    // so the short reads above come from the change and not from the stream class.
    ChangingEntries same(original, original);
    std::istream file(&same);
    std::vector<Mapping> table(header.addressCount);
    EXPECT_EQ(REL::database::DecodeSortedFromFile(file, original.size(), header, table.data()).kind,
              REL::database::DecodeResult::Kind::kDecoded);
    EXPECT_EQ(table.front().id, 1u);
    EXPECT_EQ(table.back().id, 10000u);
}

// A pointer size of 0 is refused when a scaled offset needs it, not when the header is read. The
// pairs also show the starting point: the previous ID and offset are 0 before the first entry, so
// the first step gives {1, 1}.
TEST(Decode, UnscaledEntriesNeedNoPointerSize) {
    const auto decoded = Decode(0, {{0x11, {}}, {0x11, {}}});
    ASSERT_FALSE(decoded.status);
    EXPECT_EQ(decoded.pairs, (std::vector<Pair>{{1, 1}, {2, 2}}));
}

// --- Names ---------------------------------------------------------------------

TEST(Names, FileAndMappingNamesCarryVersionAndPlatform) {
    // The Steam file name ends with the version, the store's has a further -1. The mapping name
    // carries a platform number in both cases, 0 or 1, which keeps the tables of the two platforms
    // apart.
    EXPECT_EQ(REL::database::FileName(kGame, Platform::kSteam),
              std::filesystem::path("Data") / "SFSE" / "Plugins" / "versionlib-1-9-71-0.bin");
    EXPECT_EQ(REL::database::FileName(kGame, Platform::kMSStore),
              std::filesystem::path("Data") / "SFSE" / "Plugins" / "versionlib-1-9-71-0-1.bin");
    EXPECT_EQ(REL::database::MappingName(kGame, Platform::kSteam), "CommonLibSF-Offsets-v2-1-9-71-0-0");
    EXPECT_EQ(REL::database::MappingName(kGame, Platform::kMSStore), "CommonLibSF-Offsets-v2-1-9-71-0-1");
    EXPECT_EQ(REL::PlatformName(Platform::kSteam), "Steam");
    EXPECT_EQ(REL::PlatformName(Platform::kMSStore), "Microsoft Store");
}

// Holds as long as nothing in this process loads the Steam library. The test that does load it
// runs in a child for that reason.
TEST(Names, WithoutSteamLoadedThePlatformIsTheStore) {
    EXPECT_EQ(REL::DetectPlatform(), Platform::kMSStore);
}

struct ProductVersionCase {
    const char* text;
    std::optional<Version> expected;
};

// Missing parts count as 0 and parts after the fourth are dropped. 65536 keeps its low 16 bits,
// which are 0. An empty part, a letter or a sign makes the whole text invalid instead of giving a
// partial version.
TEST(Module, ProductVersionParsing) {
    const std::vector<ProductVersionCase> cases{
        {"1.9.71.0", Version{{1, 9, 71, 0}}},
        {"1.9", Version{{1, 9, 0, 0}}},
        {"1.9.71.0.5", Version{{1, 9, 71, 0}}},
        {"1.65536.0.0", Version{{1, 0, 0, 0}}}, // each part kept as 16 bits
        {"", std::nullopt},
        {"1.x.71.0", std::nullopt},
        {"1..71.0", std::nullopt},
        {"1.9.-71.0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Version::FromProductVersion(c.text), c.expected) << c.text;
    }
}

TEST(Module, RecordFailures) {
    // The record answers why; the database words it for the fatal report.
    REL::Module module;
    // A null base is reported although the version is valid, and before anything is taken from it.
    auto fault = REL::Module::make(0, L"Starfield.exe", "1.9.71.0", module);
    EXPECT_EQ(fault, REL::ModuleFault::kNullBase);
    auto failure = REL::ModuleFailure(fault, L"Starfield.exe");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "failed to initializing module info with null module base");

    fault = REL::Module::make(0x140000000, L"Starfield.exe", std::nullopt, module);
    EXPECT_EQ(fault, REL::ModuleFault::kNoProductVersion);
    failure = REL::ModuleFailure(fault, L"Starfield.exe");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message,
              "Failed to read the game version (ProductVersion) of the executable: Starfield.exe");

    // The same record is filled after two failed attempts, so a failure must not leave it
    // unusable.
    ASSERT_EQ(REL::Module::make(0x140000000, L"Starfield.exe", "1.9.71.0", module), REL::ModuleFault::kNone);
    EXPECT_FALSE(REL::ModuleFailure(REL::ModuleFault::kNone, L"Starfield.exe"));
    EXPECT_EQ(module.base(), 0x140000000u);
    EXPECT_EQ(module.version(), kGame);
}

// --- Loading from a file ----------------------------------------------------------

// Each load gets its own game version, so its mapping name is new in this
// process even when all cases run in one process.
Version FreshVersion() {
    // Atomic, so two callers cannot get the same number. It starts at 1000, well away from the 71
    // of kGame.
    static std::atomic<std::uint16_t> next{1000};
    return Version{{1, 9, next++, 0}};
}

// The test library has its own version type. A file has to be written with the version it is later
// loaded under, or the load stops at the version mismatch.
testlib::FileVersion AsFile(const Version& version) {
    return {version.parts[0], version.parts[1], version.parts[2], version.parts[3]};
}

class LoadTest : public testing::Test {
  protected:
    void SetUp() override { folder_ = testlib::MakeTempFolder(); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Writes the file and describes it as a store library. A test for Steam changes the platform
    // in the returned source, and a test with two files gives the second a name of its own, or it
    // would overwrite the first.
    IDDatabase::Source Write(const Bytes& bytes, const Version& version, const char* name = "library.bin") {
        IDDatabase::Source source{folder_ / name, version, Platform::kMSStore};
        testlib::WriteFile(source.path, bytes);
        return source;
    }

    std::filesystem::path folder_;
};

TEST_F(LoadTest, FailuresGiveTheirMessages) {
    // The cases share one version and so one mapping name. A failed load that left its table
    // behind under that name could let a later case succeed.
    const Version version = FreshVersion();
    const auto file = AsFile(version);
    const Bytes entries = testlib::Entries({{0x11, {}}, {0x11, {}}});
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto Cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // Must name the same path, version and platform that Write uses by default, since the message
    // contains all three.
    const std::string unreadable =
        REL::database::UnreadableMessage(folder_ / "library.bin", version, Platform::kMSStore);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // The header is judged first: its format, then its version. A count of 0xFFFFFFFF with two
    // bytes of entries has to give the unreadable-file message, not an attempt to fill such a
    // table. A count of 0 passes the header and fails at the mapping, which cannot be empty.
    const std::vector<Case> cases{
        {"format 3", join(testlib::Header(file, 8, 2, 3), entries),
         "Unsupported address library format: 3\nCompiled IDDatabase version: 2\nThis means this script "
         "extender "
         "plugin is incompatible with the address library available for this version of the game, and thus "
         "does "
         "not support it."},
        {"older game version", join(testlib::Header({1, 9, 67, 0}, 8, 2), entries),
         "Address library version mismatch.\nRead-in: 1.9.67.0"},
        {"empty file", {}, unreadable},
        {"header cut inside the name", Cut(testlib::Header(file, 8, 2), 26), unreadable},
        {"entries cut short", join(testlib::Header(file, 8, 3), entries), unreadable},
        {"count far beyond the file", join(testlib::Header(file, 8, 0xFFFFFFFFu), entries), unreadable},
        {"unhandled type", join(testlib::Header(file, 8, 3), join(entries, {0x08})), "unhandled type"},
        {"no entries", testlib::Header(file, 8, 0), "failed to create shared mapping"},
    };
    for (const auto& c : cases) {
        // A new database for each case, because one that has loaded a table keeps it and would not
        // look at the next file.
        IDDatabase database;
        const auto failure = database.load(Write(c.bytes, version));
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->message, c.message) << c.name;
    }
}

TEST_F(LoadTest, UnreadableMessageNamesPathVersionAndPlatform) {
    EXPECT_EQ(REL::database::UnreadableMessage("Data/x.bin", kGame, Platform::kSteam),
              "Failed to locate an appropriate address library with the path: Data/x.bin\nThis means you are "
              "either "
              "missing the address library for this specific version of the game or running on unsupported "
              "platform.\nPlease continue to the mod page for address library to download an appropriate "
              "version or "
              "platform. \nIf one is not available, then it is likely that address library has not yet added "
              "support for this version of the game or this platform.\nCurrent version: 1.9.71.0\nCurrent "
              "platform: "
              "Steam");
}

TEST_F(LoadTest, MissingFileCannotBeOpened) {
    IDDatabase database;
    const auto failure = database.load({folder_ / "absent.bin", FreshVersion(), Platform::kMSStore});
    ASSERT_TRUE(failure);
    // This is the load's own message. The process-wide resolver words a missing file differently,
    // as the "no file" case further down shows.
    EXPECT_EQ(failure->message, "failed to open address library file");
}

// Both searches: of the whole table, and through the index built later.
TEST_F(LoadTest, LookupFindsExactIdsOnly) {
    const Version version = FreshVersion();
    // Given out of order, so the lookups also depend on the table having been sorted.
    const std::vector<Pair> pairs{{500, 0x5000}, {100, 0x1000}, {300, 0x3000}};
    IDDatabase database;
    ASSERT_FALSE(database.load(Write(testlib::EncodeFile(AsFile(version), 8, pairs), version)));
    EXPECT_TRUE(database.decodedEntries());
    // The plain search has to be tried first, because building the index cannot be undone on this
    // database.
    for (const bool indexed : {false, true}) {
        if (indexed) {
            database.BuildIndexNow();
        }
        for (const auto& pair : pairs) {
            std::uint64_t offset = 0;
            ASSERT_FALSE(database.offset(pair.id, offset)) << pair.id << " indexed " << indexed;
            EXPECT_EQ(offset, pair.offset);
        }
        // One ID in a gap, one below the lowest, one above the highest, and 0. A search that
        // returned the nearest entry would fail on these.
        for (const std::uint64_t absent : {200u, 99u, 501u, 0u}) {
            std::uint64_t offset = 0;
            const auto failure = database.offset(absent, offset);
            ASSERT_TRUE(failure) << absent << " indexed " << indexed;
            EXPECT_EQ(
                failure->message,
                "Failed to find the id within the address library: " + std::to_string(absent) +
                    "\nCompiled IDDatabase version: 2\nThis means this script extender plugin is "
                    "incompatible "
                    "with the address library for this version of the game, and thus does not support it.");
        }
    }
}

// A few IDs spread over the whole 64-bit range: the lookup index must still
// cover them with a finite bucket shift.
TEST_F(LoadTest, LookupCoversIdsSpreadOverTheWholeRange) {
    constexpr std::uint64_t kTop = ~std::uint64_t{0};
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    // The distances between lowest and highest ID are 2^63, 2^64 - 2 and 2^64 - 6, where adding to
    // the range or shifting by the full width of the type could go wrong.
    const std::vector<std::vector<Pair>> tables{
        {{0, 0x10}, {kHalf, 0x20}},
        {{1, 0x10}, {kTop, 0x20}},
        {{5, 0x10}, {kHalf + 7, 0x20}, {kTop, 0x30}},
    };
    for (const auto& pairs : tables) {
        const Version version = FreshVersion();
        IDDatabase database;
        ASSERT_FALSE(database.load(Write(testlib::EncodeFile(AsFile(version), 8, pairs), version)));
        database.BuildIndexNow();
        for (const auto& pair : pairs) {
            std::uint64_t offset = 0;
            ASSERT_FALSE(database.offset(pair.id, offset)) << pair.id;
            EXPECT_EQ(offset, pair.offset);
        }
        std::uint64_t offset = 0;
        // The ID just below kHalf is in none of the tables, and in the first it has a neighbour
        // directly above it.
        EXPECT_TRUE(database.offset(kHalf - 1, offset));
    }
}

TEST_F(LoadTest, SecondPluginMapsTheExistingTableWithoutReadingEntries) {
    const Version version = FreshVersion();
    const auto pairs = testlib::RealisticPairs(3000, 11);
    // Stays in scope to the end of the test, so its table is still there when the second database
    // looks for it.
    IDDatabase first;
    ASSERT_FALSE(first.load(Write(testlib::EncodeFile(AsFile(version), 8, pairs), version)));

    // Same header, entries the decoder would refuse: only a reader that
    // skips the entries can succeed.
    Bytes poisoned = testlib::Header(AsFile(version), 8, static_cast<std::uint32_t>(pairs.size()));
    // 0x08 is a type the decoder refuses at the first entry. If the load succeeds, the entries
    // were not decoded.
    poisoned.push_back(0x08);
    IDDatabase second;
    ASSERT_FALSE(second.load(Write(poisoned, version, "second.bin")));
    EXPECT_FALSE(second.decodedEntries());
    // The sizes have to match before the comparison, because this form of std::equal reads as many
    // records from the second table as the first one has.
    ASSERT_EQ(second.table().size(), first.table().size());
    EXPECT_TRUE(
        std::equal(first.table().begin(), first.table().end(), second.table().begin(),
                   [](const Mapping& a, const Mapping& b) { return a.id == b.id && a.offset == b.offset; }));
}

// Another module's table that is not in ascending order of ID (a lower-bound
// search and the index cannot use it) is left to that module: this plug-in
// decodes its own file into a private table, says so in the log, and goes on.
TEST_F(LoadTest, ASharedTableOutOfIdOrderIsReplacedByOurOwn) {
    const auto pairs = testlib::RealisticPairs(3000, 17);
    std::vector<Mapping> sorted;
    for (const auto& pair : pairs) {
        sorted.push_back({pair.id, pair.offset});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Mapping& a, const Mapping& b) { return a.id < b.id; });
    auto swapped = sorted;
    // One wrong step in the middle, with the first and last record in place, so looking at the two
    // ends would not find it.
    std::swap(swapped[1500], swapped[1501]);
    auto lastFirst = sorted;
    // Moves the last record to the front. After that first step the rest is ascending, so the
    // check has to include the very first pair.
    std::rotate(lastFirst.begin(), lastFirst.end() - 1, lastFirst.end());
    const std::vector<std::pair<const char*, std::vector<Mapping>>> foreignTables{
        {"two neighbours swapped", swapped},
        {"descending", std::vector<Mapping>(sorted.rbegin(), sorted.rend())},
        {"the highest ID first", lastFirst},
    };
    for (const auto& [what, foreign] : foreignTables) {
        const Version version = FreshVersion();
        // Built the same way as the name the load looks for. With any other name the database
        // would find nothing and simply make a table of its own, and the test would prove nothing
        // about foreign ones.
        const auto name = *platform::Widen(REL::database::MappingName(version, Platform::kMSStore));
        const std::size_t size = foreign.size() * sizeof(Mapping);
        auto mapping = platform::CreateSharedMapping(name, size);
        ASSERT_TRUE(mapping) << what;
        // The foreign table has to be complete before the load below, which judges the order by
        // what it finds in the mapping.
        std::memcpy(mapping->view, foreign.data(), size);

        // Starts capturing before the load, as the line about the replaced table is written during
        // it.
        LogCapture log;
        IDDatabase database;
        ASSERT_FALSE(database.load(Write(testlib::EncodeFile(AsFile(version), 8, pairs), version))) << what;
        EXPECT_TRUE(database.decodedEntries()) << what;
        for (const bool indexed : {false, true}) {
            if (indexed) {
                database.BuildIndexNow();
            }
            for (const auto& pair : pairs) {
                std::uint64_t offset = 0;
                ASSERT_FALSE(database.offset(pair.id, offset)) << what << " " << pair.id;
                ASSERT_EQ(offset, pair.offset) << what << " " << pair.id;
            }
        }
        // The mapping belongs to the other module, so its bytes must be the same after the load,
        // the index and the lookups.
        EXPECT_EQ(std::memcmp(mapping->view, foreign.data(), size), 0)
            << what << ": the other module's table changed";
        ASSERT_EQ(log.Lines().size(), 1u) << what;
        EXPECT_EQ(log.Lines()[0], "The shared address library table " +
                                      REL::database::MappingName(version, Platform::kMSStore) +
                                      " is not in ascending order of ID; using a table decoded from " +
                                      (folder_ / "library.bin").string() + " for this plug-in")
            << what;
        // The test made this mapping without a database, so it has to give back both the view and
        // the name itself.
        platform::ReleaseSharedMapping(*mapping, size);
        platform::RemoveSharedMappingName(name);
    }
}

// Only what the entries can take is read: a file followed by more bytes than
// any allocation could hold (a sparse tail) loads, and the tail is ignored.
TEST_F(LoadTest, BytesPastTheLongestPossibleEntriesAreNotRead) {
    const Version version = FreshVersion();
    const auto pairs = testlib::RealisticPairs(3000, 23);
    Bytes bytes = testlib::EncodeFile(AsFile(version), 8, pairs);
    // Placed directly after the last entry. The decoder would refuse 0x08 as a type, so reading
    // one entry too many would fail the load.
    bytes.insert(bytes.end(), 64, 0x08);
    const auto source = Write(bytes, version);
    // Extends the file to 2^41 + 3 bytes, a little over 2 TiB. The added part reads as zeros and
    // takes up no space where the file system supports sparse files.
    std::filesystem::resize_file(source.path, (std::uintmax_t{1} << 41) + 3);
    IDDatabase database;
    ASSERT_FALSE(database.load(source));
    for (const auto& pair : pairs) {
        std::uint64_t offset = 0;
        ASSERT_FALSE(database.offset(pair.id, offset)) << pair.id;
        ASSERT_EQ(offset, pair.offset) << pair.id;
    }
}

TEST_F(LoadTest, OtherPlatformHasItsOwnMapping) {
    const Version version = FreshVersion();
    IDDatabase store;
    ASSERT_FALSE(store.load(Write(testlib::EncodeFile(AsFile(version), 8, {{1, 0x10}}), version)));
    auto steamSource = Write(testlib::EncodeFile(AsFile(version), 8, {{1, 0x20}}), version, "steam.bin");
    // The version is the same, so the platform alone separates the two tables. Were they shared,
    // the lookup at the end would give 0x10, the store's offset.
    steamSource.platform = Platform::kSteam;
    IDDatabase steam;
    ASSERT_FALSE(steam.load(steamSource));
    EXPECT_TRUE(steam.decodedEntries());
    std::uint64_t offset = 0;
    ASSERT_FALSE(steam.offset(1, offset));
    EXPECT_EQ(offset, 0x20u);
}

TEST_F(LoadTest, LoadsOnceThenKeepsTheTable) {
    const Version version = FreshVersion();
    IDDatabase database;
    const auto source = Write(testlib::EncodeFile(AsFile(version), 8, {{7, 0x70}}), version);
    ASSERT_FALSE(database.load(source));
    // With the file gone, the second load can succeed only by keeping the table that is already
    // there.
    std::filesystem::remove(source.path);
    EXPECT_FALSE(database.load(source));
    std::uint64_t offset = 0;
    ASSERT_FALSE(database.offset(7, offset));
    EXPECT_EQ(offset, 0x70u);
}

// --- The process-wide resolver and its fatal reports --------------------------------

std::filesystem::path StoreFile() {
    // A relative path, so the file is found in the current folder. The resolver tests write it
    // inside the child, which runs in a game folder of its own.
    return REL::database::FileName(kGame, Platform::kMSStore);
}

TEST(Resolver, AddressIsModuleBasePlusOffset) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        // The file has to exist before the first AddressOf, because that call loads the table for
        // the rest of the process.
        testlib::WriteFile(StoreFile(), testlib::EncodeFile({}, 8,
                                                            {{host::ID::ExecuteConsoleCommand, 0x1230},
                                                             {host::ID::IsEquipped, 0x4560}}));
        const std::uintptr_t address = REL::AddressOf(host::ID::IsEquipped);
        testlib::ChildCheck(REL::Module::get().base() != 0, "module base");
        // The table holds offsets from the start of the module. Two entries with different offsets
        // show that the right one was added to the base.
        testlib::ChildCheck(address == REL::Module::get().base() + 0x4560, "address");
        testlib::ChildCheck(REL::Module::get().version() == kGame, "version");
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The size of the running test program as a module. The child uses it to write an offset at the
// limit and the parent to word the expected message, so both have to get the same value.
std::uint64_t TestImageSize() {
    return platform::ModuleImageSize(platform::ModuleHandle(platform::ExecutablePath()->c_str()));
}

std::string OutsideMessage(std::uint64_t id, std::uint64_t offset) {
    return fmt::format("The address library gives id {} the offset 0x{:x}, outside the game module (0x{:x} "
                       "bytes).\nThis means the address library file is damaged or is not the one for this "
                       "version of the game.",
                       id, offset, TestImageSize());
}

// A function needs its first byte inside the module, a global its whole pointer.
TEST(Resolver, OffsetsMustLieWithinTheModule) {
    // offset + extent may reach the size but not pass it: with 0x1000 bytes, 0xFF8 + 8 just fits
    // and 0xFF9 + 8 is one too many. In the last two rows the sum wraps round in 64 bits, to 0 and
    // to 4, so a plain comparison of the sum would accept them.
    const struct {
        std::uint64_t offset;
        std::uint64_t extent;
        bool refused;
    } cases[] = {
        {0, 1, false},
        {0xFFF, 1, false},
        {0x1000, 1, true},
        {0xFF8, 8, false},
        {0xFF9, 8, true},
        {0x2000, 8, true},
        {~std::uint64_t{0}, 1, true},
        {~std::uint64_t{0} - 3, 8, true},
    };
    for (const auto& c : cases) {
        const REL::Status status = REL::CheckWithinModule(42, c.offset, c.extent, 0x1000);
        EXPECT_EQ(status.has_value(), c.refused) << std::hex << c.offset << " + " << c.extent;
        if (status) {
            EXPECT_EQ(
                status->message,
                fmt::format("The address library gives id 42 the offset 0x{:x}, outside the game module "
                            "(0x1000 bytes).\nThis means the address library file is damaged or is not "
                            "the one for this version of the game.",
                            c.offset));
        }
    }
    EXPECT_FALSE(REL::CheckWithinModule(42, 0x5000, 8, 0)) << "an unknown size refuses nothing";
}

TEST(Resolver, TheExecutableSpansItsOwnCodeAndData) {
    static int data = 0;
    const std::uintptr_t base = platform::ModuleHandle(platform::ExecutablePath()->c_str());
    const std::uint64_t size = TestImageSize();
    for (const void* inside :
         {reinterpret_cast<const void*>(&TestImageSize), static_cast<const void*>(&data)}) {
        const auto at = reinterpret_cast<std::uintptr_t>(inside);
        EXPECT_GT(at, base);
        // For an address below the base the difference would wrap to a huge number, so this check
        // would fail as well.
        EXPECT_LT(at - base, size);
    }
}

struct FatalCase {
    const char* name;
    std::function<void()> prepare; // runs in the child's game folder
    // The ID looked up in the child. For most rows any ID would do, as the load fails before the
    // search.
    std::uint64_t id;
    std::string message; // the end of the box text; empty: the unreadable-file message
};

// Cuts the bytes to the given size, or fills them up with zeros if they are shorter. The header
// case uses it to end the file after 26 bytes.
void WriteStoreFile(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    testlib::WriteFile(StoreFile(), bytes);
}

TEST(Resolver, FatalReports) {
    const std::vector<FatalCase> cases{
        {"no file", [] {}, 1, "Failed to find address library file: \n"},
        {"absent id",
         [] {
             testlib::WriteFile(StoreFile(), testlib::EncodeFile({}, 8, {{1, 0x10}, {3, 0x30}}));
         },
         2,
         "Failed to find the id within the address library: 2\nCompiled IDDatabase version: 2\nThis means "
         "this "
         "script extender plugin is incompatible with the address library for this version of the game, and "
         "thus "
         "does not support it."},
        {"version mismatch",
         [] {
             testlib::WriteFile(StoreFile(), testlib::EncodeFile({1, 9, 67, 0}, 8, {{1, 0x10}}));
         },
         1, "Address library version mismatch.\nRead-in: 1.9.67.0"},
        {"unhandled type",
         [] {
             Bytes bytes = testlib::Header({}, 8, 1);
             bytes.push_back(0x08);
             testlib::WriteFile(StoreFile(), bytes);
         },
         1, "unhandled type"},
        {"wrong format", [] { testlib::WriteFile(StoreFile(), testlib::Header({}, 8, 1, 3)); }, 1,
         "Unsupported address library format: 3\nCompiled IDDatabase version: 2\nThis means this script "
         "extender "
         "plugin is incompatible with the address library available for this version of the game, and thus "
         "does "
         "not support it."},
        {"scaled offset without a pointer size",
         [] {
             Bytes bytes = testlib::Header({}, 0, 2);
             // The first entry is plain and decodes to ID 1, the very ID looked up. The report
             // still comes, because the whole file is decoded before any search.
             bytes.insert(bytes.end(), {0x11, 0x91});
             testlib::WriteFile(StoreFile(), bytes);
         },
         1, "Address library entry 1 has a scaled offset but the pointer size is 0"},
        // The header's, the decoder's and the load's own short reads.
        {"header cut short", [] { WriteStoreFile(testlib::Header({}, 8, 1), 26); }, 1, ""},
        {"entry cut short",
         [] {
             Bytes bytes = testlib::Header({}, 8, 1);
             // 0x07 announces a 32-bit ID and a 64-bit offset, 12 bytes, of which two are there.
             bytes.insert(bytes.end(), {0x07, 0x01, 0x00});
             testlib::WriteFile(StoreFile(), bytes);
         },
         1, ""},
        {"fewer bytes than entries", [] { testlib::WriteFile(StoreFile(), testlib::Header({}, 8, 2)); }, 1,
         ""},
        {"offset at the end of the module",
         [] {
             // The image size itself is the smallest offset outside the module, so this is the
             // tightest case that must be refused.
             testlib::WriteFile(StoreFile(), testlib::EncodeFile({}, 8, {{1, TestImageSize()}}));
         },
         1, OutsideMessage(1, TestImageSize())},
        // A negative pointer size scales the entry's offset to a garbage value.
        {"scaled offset with a negative pointer size",
         [] {
             Bytes bytes = testlib::Header({}, -8, 1);
             // The previous offset is 0, so the entry gives (0 + 1) * -8, which in 64 bits is 2^64
             // - 8. That is the ~7 in the expected message.
             bytes.push_back(0x91);
             testlib::WriteFile(StoreFile(), bytes);
         },
         1, OutsideMessage(1, ~std::uint64_t{7})},
    };
    for (const auto& c : cases) {
        // Each case needs its own process: the report ends it with exit code 1, and a table loaded
        // by one case would serve the next.
        const auto result = testlib::RunInChild([&](const std::filesystem::path&) {
            c.prepare();
            REL::AddressOf(c.id);
            // Reached only if the lookup came back to its caller instead of ending the process.
            testlib::ChildCheck(false, "the lookup returned");
        });
        EXPECT_EQ(result.exitCode, 1) << c.name << "\n" << result.err;
        // Caption line, then "{file}({line}): {message}".
        EXPECT_NE(result.err.find("\nhost/AddressLibrary.cpp("), std::string::npos) << c.name << "\n"
                                                                                    << result.err;
        // The message goes on with a path in the child's own folder, which the parent does not
        // know. So the start of the text and the relative end of the path are checked apart.
        if (std::string(c.name) == "no file") {
            EXPECT_NE(result.err.find("): " + c.message), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(StoreFile().string() + "\n"), std::string::npos) << result.err;
        } else if (c.message.empty()) {
            EXPECT_NE(result.err.find("): Failed to locate an appropriate address library with the path: "),
                      std::string::npos)
                << c.name << "\n"
                << result.err;
            EXPECT_NE(result.err.find(StoreFile().string() + "\nThis means you are either missing"),
                      std::string::npos)
                << c.name << "\n"
                << result.err;
            EXPECT_NE(result.err.find("\nCurrent version: 1.9.71.0\nCurrent platform: Microsoft Store\n"),
                      std::string::npos)
                << c.name << "\n"
                << result.err;
        } else {
            // The line break after the message makes sure that nothing more follows it on that
            // line.
            EXPECT_NE(result.err.find("): " + c.message + "\n"), std::string::npos) << c.name << "\n"
                                                                                    << result.err;
        }
        // The same failure also has to appear as a critical line in the log, which the child
        // writes to standard output, while the box text goes to standard error.
        EXPECT_NE(result.out.find("[critical]"), std::string::npos) << c.name << "\n" << result.out;
    }
}

TEST(FatalReport, TextCutsThePathAfterTheFirstSourceFolder) {
    struct Case {
        const char* file;
        const char* expected;
    };
    // The path is cut after the first folder named src or include, with either kind of slash, so a
    // second src further down stays in the text. The name has to match in full: srcs is not cut,
    // and a path without such a folder is kept whole.
    const std::vector<Case> cases{
        {"/work/main/src/host/AddressLibrary.cpp", "host/AddressLibrary.cpp(12): boom"},
        {"C:\\kit\\include\\REL\\ID.h", "REL\\ID.h(12): boom"},
        {"/a/src/b/src/c.cpp", "b/src/c.cpp(12): boom"},
        {"/a/srcs/b.cpp", "/a/srcs/b.cpp(12): boom"},
        {"Plugin.cpp", "Plugin.cpp(12): boom"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::FatalReportText(c.file, 12, "boom"), c.expected) << c.file;
    }
}

// The process's lookups search the whole table at first and the index after
// kLookupsBeforeIndex of them: every answer is the same either way.
TEST(Resolver, LookupsAnswerTheSameBeforeAndAfterTheIndex) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        const auto pairs = testlib::RealisticPairs(5000, 31);
        testlib::WriteFile(StoreFile(), testlib::EncodeFile({}, 8, pairs));
        // Two rounds make 10000 lookups. The second asks again for IDs that the first may have
        // found by searching the whole table, so one ID can be answered both ways.
        for (int round = 0; round < 2; ++round) {
            for (const auto& pair : pairs) {
                testlib::ChildCheck(REL::IDDatabase::id2offset(pair.id) == pair.offset, "offset");
            }
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

#ifdef QUORVANE_STEAM_STANDIN
TEST(Resolver, SteamModuleSelectsTheSteamFileAndMapping) {
    const auto result = testlib::RunInChild([](const std::filesystem::path&) {
        // Has to come before the first lookup, which picks the platform. It happens in the child
        // because the loaded library would change the platform seen by the other tests of this
        // process.
        testlib::ChildCheck(::dlopen(QUORVANE_STEAM_STANDIN, RTLD_NOW) != nullptr, "dlopen steam_api64");
        testlib::ChildCheck(REL::DetectPlatform() == Platform::kSteam, "platform");
        // Only the Steam file is written, so choosing the store by mistake would end in a
        // missing-file report instead of an offset.
        testlib::WriteFile(REL::database::FileName(kGame, Platform::kSteam),
                           testlib::EncodeFile({}, 8, {{5, 0x50}}));
        testlib::ChildCheck(REL::IDDatabase::id2offset(5) == 0x50, "offset");
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
}
#endif

} // namespace
