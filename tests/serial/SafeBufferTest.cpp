/*
 * Checks a byte buffer that is filled at its end and emptied from its head, with its bytes
 * readable in one piece from GetHead(). The tests follow the count, the capacity and the bytes
 * together through appending, removing, taking and clearing. Growth and removal lengths come from
 * tables, while the states with no block, with a block but no bytes, and after a refused append
 * have tests of their own.
 */
#include "serial/SafeBuffer.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Each byte is the seed plus 7 times its index, modulo 256: Pattern(3, 1) is 1, 8, 15. As 7 is
// odd, values repeat only after 256 bytes, so shifted or lost bytes show up in a comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

// A buffer without a block has a null head, which becomes an empty vector here rather than a range
// built on null.
std::vector<uint8_t> Held(CSafeBuffer& b)
{
    const uint8_t* head = b.GetHead();
    return head ? std::vector<uint8_t>(head, head + b.GetCount()) : std::vector<uint8_t>();
}

} // namespace

TEST(SafeBuffer, NewBufferIsEmptyWithoutBlock)
{
    CSafeBuffer b;
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetHead(), nullptr);
    EXPECT_EQ(b.GetCapacity(), 0u);
}

// Capacity after appending the given lengths one after another to an empty buffer.
struct GrowthCase {
    std::vector<uint32_t> appends;
    uint32_t capacity;
};

class SafeBufferGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(SafeBufferGrowth, CapacityIsSmallestMultipleOf8192NotBelowCount)
{
    CSafeBuffer b;
    std::vector<uint8_t> expected;
    uint8_t seed = 1;
    // A new seed for each append makes the pieces differ, so pieces stored in the wrong order
    // would fail the comparison.
    for (uint32_t n : GetParam().appends) {
        std::vector<uint8_t> bytes = Pattern(n, seed++);
        EXPECT_EQ(b.Append(n, bytes.data()), n);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(b.GetCapacity(), GetParam().capacity);
    EXPECT_EQ(b.GetCount(), expected.size());
    EXPECT_EQ(Held(b), expected); // contiguous from the head, in order
}

// The total decides, not the single append: 100 + 30000 = 30100 bytes need four steps of 8192,
// which is 32768. An exact fit does not grow: 8191 + 1 stays at 8192, while 8192 + 1 goes to
// 16384.
INSTANTIATE_TEST_SUITE_P(Table, SafeBufferGrowth,
                         ::testing::Values(GrowthCase{{1}, 8192}, GrowthCase{{20, 7}, 8192}, GrowthCase{{8192}, 8192},
                                           GrowthCase{{8193}, 16384}, GrowthCase{{8191, 1}, 8192},
                                           GrowthCase{{8192, 1}, 16384}, GrowthCase{{4000, 4192}, 8192},
                                           GrowthCase{{16384, 1}, 24576}, GrowthCase{{100, 30000}, 32768}));

TEST(SafeBuffer, BufferFilledExactlyToItsCapacityMovesToABlockOfTheSameSize)
{
    CSafeBuffer b;
    std::vector<uint8_t> first = Pattern(8000);
    b.Append(8000, first.data());
    // 8000 + 192 is exactly 8192, so the last byte of the capacity is used and no further step may
    // be added.
    std::vector<uint8_t> rest = Pattern(192, 9);
    b.Append(192, rest.data());
    EXPECT_EQ(b.GetCapacity(), 8192u);
    EXPECT_EQ(b.GetCount(), 8192u);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(Held(b), first);
}

TEST(SafeBuffer, RemoveLeavesTheRestAtTheHead)
{
    CSafeBuffer b;
    // With seeds 1 and 100 the two pieces have no byte value in common, so any leftover of the
    // first is noticed.
    std::vector<uint8_t> a = Pattern(20, 1), c = Pattern(7, 100);
    b.Append(20, a.data());
    b.Append(7, c.data());
    ASSERT_EQ(b.GetCount(), 27u);
    EXPECT_EQ(b.Remove(20), 20u);
    EXPECT_EQ(b.GetCount(), 7u);
    EXPECT_EQ(Held(b), c);
    EXPECT_EQ(b.GetCapacity(), 8192u);
}

// Remove and Take with a requested length against a buffer holding 30 bytes (capacity 8192).
struct RemovalCase {
    uint32_t requested;
    uint32_t removed;
};

class SafeBufferRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(SafeBufferRemoval, RemoveReturnsWhatWasRemoved)
{
    CSafeBuffer b;
    std::vector<uint8_t> bytes = Pattern(30);
    b.Append(30, bytes.data());
    EXPECT_EQ(b.Remove(GetParam().requested), GetParam().removed);
    EXPECT_EQ(b.GetCount(), 30u - GetParam().removed);
    EXPECT_EQ(Held(b), std::vector<uint8_t>(bytes.begin() + GetParam().removed, bytes.end()));
    EXPECT_EQ(b.GetCapacity(), 8192u);
}

TEST_P(SafeBufferRemoval, TakeCopiesWhatItRemoves)
{
    CSafeBuffer b;
    std::vector<uint8_t> bytes = Pattern(30);
    b.Append(30, bytes.data());
    // 9000 bytes leave room behind even the largest removal. The filler 0xEE does not occur in the
    // 30 pattern bytes, whose highest value is 203, so a byte written too far is seen.
    std::vector<uint8_t> out(9000, 0xEE);
    EXPECT_EQ(b.Take(out.data(), GetParam().requested), GetParam().removed);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + GetParam().removed),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + GetParam().removed));
    EXPECT_EQ(out[GetParam().removed], 0xEE); // nothing written beyond what was taken
    EXPECT_EQ(b.GetCount(), 30u - GetParam().removed);
}

// The capacity, not the count, is the limit for a request: 100 and 8192 are cut down to the 30
// bytes held, but 8193 exceeds the capacity and removes nothing at all.
INSTANTIATE_TEST_SUITE_P(Table, SafeBufferRemoval,
                         ::testing::Values(RemovalCase{0, 0}, RemovalCase{1, 1}, RemovalCase{29, 29},
                                           RemovalCase{30, 30}, RemovalCase{100, 30}, RemovalCase{8192, 30},
                                           RemovalCase{8193, 0}, RemovalCase{0xFFFFFFFFu, 0}));

TEST(SafeBuffer, RemovalFromAnEmptyOrBlocklessBufferReturnsZero)
{
    CSafeBuffer none;
    uint8_t out[4];
    EXPECT_EQ(none.Remove(1), 0u);
    EXPECT_EQ(none.Take(out, 1), 0u);
    CSafeBuffer empty;
    // Clear gives this buffer a block with no bytes in it, a different state from the blockless
    // one above, yet both must return 0.
    empty.Clear();
    EXPECT_EQ(empty.Remove(1), 0u);
    EXPECT_EQ(empty.Take(out, 4), 0u);
}

TEST(SafeBuffer, ClearEmptiesAndKeepsTheCapacity)
{
    CSafeBuffer b;
    // 20000 bytes need three steps of 8192, hence the 24576 that has to survive Clear.
    std::vector<uint8_t> bytes = Pattern(20000);
    b.Append(20000, bytes.data());
    ASSERT_EQ(b.GetCapacity(), 24576u);
    b.Clear();
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetCapacity(), 24576u);
    EXPECT_NE(b.GetHead(), nullptr);
    b.Append(5, bytes.data());
    EXPECT_EQ(Held(b), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5));
}

TEST(SafeBuffer, ClearOfABlocklessBufferGetsAFirstBlock)
{
    CSafeBuffer b;
    b.Clear();
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetCapacity(), 8192u);
    EXPECT_NE(b.GetHead(), nullptr);
}

TEST(SafeBuffer, AppendThatCannotGetABlockReturnsZeroAndKeepsTheBytes)
{
    // No 32-bit capacity can hold this count, so no block can be obtained for it; the
    // source is never read.
    CSafeBuffer b;
    std::vector<uint8_t> bytes = Pattern(50);
    b.Append(50, bytes.data());
    const uint8_t* head = b.GetHead();
    uint8_t one = 0;
    // In 32 bits, 50 + 0xFFFFFFF0 wraps to 34, which would seem to fit the 8192 already there; the
    // append has to be refused all the same.
    EXPECT_EQ(b.Append(0xFFFFFFF0u, &one), 0u);
    EXPECT_EQ(b.GetCount(), 50u);
    EXPECT_EQ(b.GetCapacity(), 8192u);
    // An unchanged head shows that the refused append did not exchange the block, so a pointer
    // obtained earlier still refers to the held bytes.
    EXPECT_EQ(b.GetHead(), head);
    EXPECT_EQ(Held(b), bytes);
    // The buffer goes on working.
    EXPECT_EQ(b.Append(1, &one), 1u);
    EXPECT_EQ(b.GetCount(), 51u);
}

TEST(SafeBuffer, NullSourceOrDestinationDoesNothing)
{
    CSafeBuffer b;
    EXPECT_EQ(b.Append(10, nullptr), 0u);
    EXPECT_EQ(b.GetCount(), 0u);
    uint8_t x = 1;
    // One byte must be held here, otherwise Take would return 0 for an empty buffer and prove
    // nothing about the null destination.
    b.Append(1, &x);
    EXPECT_EQ(b.Take(nullptr, 1), 0u);
    EXPECT_EQ(b.GetCount(), 1u);
}
