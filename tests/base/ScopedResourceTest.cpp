// The owners' one template: every resource is closed exactly once whichever way it changes
// hands, and neither "no handle" convention of Win32 is ever closed; a borrowed one, never.
#include "base/OwnedOrBorrowed.h"
#include "base/ScopedHandle.h"
#include "base/ScopedResource.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A resource that records its closes: 0 is "none", -1 the second "none" value (as
// INVALID_HANDLE_VALUE is for kernel handles).
std::vector<int> g_closed;
struct CountedTraits {
    using Type = int;
    static int Empty() { return 0; }
    static bool IsValid(int r) { return r != 0 && r != -1; }
    static void Close(int r) { g_closed.push_back(r); }
};
using CCounted = CScopedResource<CountedTraits>;
using CCountedOrBorrowed = COwnedOrBorrowed<CountedTraits>;

struct Case {
    const char* what;
    std::function<void()> steps; // ends with every owner out of scope
    std::vector<int> closed;     // in this order, each once
};

} // namespace

TEST(ScopedResource, EachResourceIsClosedExactlyOnceWhicheverWayItChangesHands)
{
    const Case cases[] = {
        {"end of scope", [] { CCounted a(1); }, {1}},
        {"move construction",
         [] {
             CCounted a(1);
             CCounted b(std::move(a));
             EXPECT_EQ(a.Get(), 0);
         },
         {1}},
        {"move onto a held one",
         [] {
             CCounted a(1), b(2);
             b = std::move(a);
             EXPECT_EQ(g_closed, std::vector<int>{2});
         },
         {2, 1}},
        {"move onto itself",
         [] {
             CCounted a(1);
             CCounted& same = a;
             a = std::move(same);
             EXPECT_EQ(a.Get(), 1);
         },
         {1}},
        {"reset to another",
         [] {
             CCounted a(1);
             a.Reset(2);
             EXPECT_EQ(g_closed, std::vector<int>{1});
         },
         {1, 2}},
        {"reset to the one held",
         [] {
             CCounted a(1);
             a.Reset(1);
         },
         {1}},
        {"close, then end of scope",
         [] {
             CCounted a(1);
             a.Close();
             a.Close();
         },
         {1}},
        {"received through a pointer",
         [] {
             CCounted a(1);
             *a.Receive() = 2;
             EXPECT_EQ(g_closed, std::vector<int>{1});
         },
         {1, 2}},
        {"released",
         [] {
             CCounted a(1);
             EXPECT_EQ(a.Release(), 1);
             EXPECT_FALSE(a.IsValid());
         },
         {}},
        {"borrowed",
         [] {
             CCountedOrBorrowed a = CCountedOrBorrowed::Borrowed(1);
             a.Close();
         },
         {}},
        {"borrowed, moved",
         [] {
             CCountedOrBorrowed a = CCountedOrBorrowed::Borrowed(1);
             CCountedOrBorrowed b(std::move(a));
         },
         {}},
        {"borrowed, then reset to the one held",
         [] {
             CCountedOrBorrowed a = CCountedOrBorrowed::Borrowed(1);
             a.Reset(1);
             EXPECT_TRUE(a.IsBorrowed());
         },
         {}},
        {"borrowed, reset to itself",
         [] {
             CCountedOrBorrowed a = CCountedOrBorrowed::Borrowed(1);
             a.Reset(a.Get());
             EXPECT_TRUE(a.IsBorrowed());
             EXPECT_TRUE(a.IsValid());
             EXPECT_EQ(a.Get(), 1);
             CCountedOrBorrowed& same = a;
             a = std::move(same);
             EXPECT_TRUE(a.IsBorrowed());
             EXPECT_EQ(a.Get(), 1);
         },
         {}},
        {"borrowed, then reset to an owned one",
         [] {
             CCountedOrBorrowed a = CCountedOrBorrowed::Borrowed(1);
             a.Reset(2);
         },
         {2}},
        {"an owned one moved onto a borrowed one",
         [] {
             CCounted a(2);
             CCountedOrBorrowed b = CCountedOrBorrowed::Borrowed(1);
             b = std::move(a);
         },
         {2}},
        {"either no-resource value",
         [] {
             CCounted a(0), b(-1);
             a.Reset(-1);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_closed.clear();
        c.steps();
        EXPECT_EQ(g_closed, c.closed);
    }
}

// A kernel handle closed twice may close an unrelated handle that got its value meanwhile:
// the moved-from owner must not touch it, the last owner must close it.
TEST(ScopedHandle, MovedEventIsOpenUntilItsLastOwnerEnds)
{
    const HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    DWORD flags = 0;
    {
        CScopedHandle last;
        {
            CScopedHandle first(raw);
            last = std::move(first);
        }
        EXPECT_TRUE(GetHandleInformation(raw, &flags)) << "the moved-from owner closed the event";
        EXPECT_TRUE(SetEvent(last));
    }
    EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "the event outlived its owner";
}

// Both owners of kernel handles refuse both failure values; each empties to its API's own, so
// that a check against CreateFile's failure value still reads right after a close.
TEST(ScopedHandle, EmptyOwnerHoldsItsOwnConventionsFailureValue)
{
    CScopedHandle event(INVALID_HANDLE_VALUE);
    CScopedFileHandle file(nullptr);
    EXPECT_FALSE(event.IsValid());
    EXPECT_FALSE(file.IsValid());
    event.Close();
    file.Close();
    EXPECT_EQ(event.Get(), nullptr);
    EXPECT_EQ(file.Get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CScopedFileHandle().Get(), INVALID_HANDLE_VALUE);
}
