/*
 * Unit tests for the storage engine's small helpers: live-object checks, a timer that calls its
 * handler on another thread, a bitmap whose members are numbered from 1, a sorted string list that
 * ignores case, and field size and expression checks. The timer tests hand results from the
 * handler to the test through atomics, and poll with WaitUntil where they wait for a state to be
 * reached. The bitmap is tried with fixed numbers first and then against a plain array of flags
 * that receives the same seeded random operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/storage/field_helpers.h"
#include "engine/storage/locale_string_list.h"
#include "engine/storage/records_bitmap.h"
#include "engine/storage/safe_object.h"
#include "engine/storage/thread_timer.h"
#include "platform/rtl/threads.h"

namespace {

TEST(SafeObject, LiveObjectsOnly) {
    EXPECT_FALSE(TSafeObject::IsObject(nullptr));
    auto* object = new TSafeObject;
    EXPECT_TRUE(TSafeObject::IsObject(object));
    EXPECT_TRUE(object->IsObject());
    // Keeps the address past the delete. The test creates no other TSafeObject before asking about
    // it, since a new one could take over the same address and make the answer true.
    const void* stale = object;
    delete object;
    EXPECT_FALSE(TSafeObject::IsObject(stale));
    int notAnObject = 0;
    EXPECT_FALSE(TSafeObject::IsObject(&notAnObject));
    // An arbitrary number as an address: a check that read through the pointer could crash here
    // instead of answering false.
    EXPECT_FALSE(TSafeObject::IsObject(reinterpret_cast<const void*>(0x12345678)));
}

// Waits, bounded, until the condition holds.
bool WaitUntil(const std::function<bool()>& condition) {
    // At most 400 rounds of 5 ms, so about two seconds before a condition that never holds fails
    // the test.
    for (int i = 0; i < 400 && !condition(); ++i)
        Sleep(5);
    // Asked once more, so a condition that came true during the last sleep still counts. It is
    // therefore evaluated again after a success and must not change anything.
    return condition();
}

TEST(ThreadTimer, StartsOnlyWhenEnabledWithIntervalAndHandler) {
    TThreadTimer timer;
    std::atomic<int> ticks{0};
    std::atomic<DWord> tickThread{0};
    // With interval 0 the timer stays stopped although it is enabled and has a handler.
    timer.SetInterval(0);
    timer.SetOnTimer([&](TThreadTimer* sender) {
        EXPECT_EQ(sender, &timer);
        // Stored before the tick is counted, so a test thread that has seen two ticks also finds
        // the thread id set.
        tickThread = GetCurrentThreadId();
        ++ticks;
    });
    timer.SetEnabled(true);
    EXPECT_FALSE(timer.Running());
    // The enabled state was remembered: giving an interval is enough to start the timer, without a
    // second SetEnabled.
    timer.SetInterval(5);
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 2; }));
    EXPECT_NE(tickThread.load(), GetCurrentThreadId());
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Running());
    // Read only after the timer was disabled. The 30 ms that follow would hold about six ticks of
    // 5 ms if it still ran.
    int after = ticks;
    Sleep(30);
    EXPECT_EQ(ticks, after);
}

TEST(ThreadTimer, NoTickReachesTheHandlerAfterStopOrDestruction) {
    // A handler that is running while Stop is called finishes; no call starts afterwards.
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> stopped{false};
        std::atomic<int> late{0};
        auto timer = std::make_unique<TThreadTimer>();
        timer->SetInterval(1);
        timer->SetOnTimer([&](TThreadTimer*) {
            // Tested on entry, before the sleep, so a call that was already sleeping when the
            // timer stopped is not counted, while one that starts afterwards is.
            if (stopped) ++late;
            // Makes the handler busy for a good part of each 1 ms interval, so that over 20 rounds
            // some stops meet a running call.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        });
        timer->SetEnabled(true);
        Sleep(3);
        // Even rounds stop the timer by disabling it, odd rounds by destroying it; both must give
        // the same guarantee.
        if (round % 2 == 0)
            timer->SetEnabled(false);
        else
            timer.reset();
        // Set only once SetEnabled or the destructor has returned, because calls made before that
        // moment are allowed.
        stopped = true;
        Sleep(5);
        EXPECT_EQ(late, 0) << round;
    }
}

TEST(ThreadTimer, HandlerMayDisableItsOwnTimer) {
    TThreadTimer timer;
    std::atomic<int> ticks{0};
    timer.SetInterval(2);
    timer.SetOnTimer([&](TThreadTimer* sender) {
        ++ticks;
        // Runs on the timer's own thread. If disabling waited here for the running handler to
        // finish, it would wait for itself and the test would hang.
        sender->SetEnabled(false);
    });
    timer.SetEnabled(true);
    EXPECT_TRUE(WaitUntil([&] { return !timer.Running(); }));
    // Room for about ten more intervals of 2 ms, so a timer that went on after disabling itself
    // would push the count above 1.
    Sleep(20);
    EXPECT_EQ(ticks, 1);
}

TEST(ThreadTimer, DestructionWaitsForAHandlerThatStoppedItsOwnTimer) {
    // The handler disables its timer and keeps using it; the timer is destroyed meanwhile.
    std::atomic<bool> returned{false};
    std::atomic<Cardinal> seen{0};
    auto timer = std::make_unique<TThreadTimer>();
    timer->SetInterval(2);
    timer->SetOnTimer([&](TThreadTimer* sender) {
        sender->SetEnabled(false);
        // Holds the handler well past the moment Running turns false, so the destruction below
        // begins while the handler is still inside.
        Sleep(30);
        // Uses the timer late, while the test thread is destroying it. This works only as long as
        // the destructor waits for the handler before the members go.
        seen = sender->Interval();
        returned = true;
    });
    timer->SetEnabled(true);
    EXPECT_TRUE(WaitUntil([&] { return !timer->Running(); }));
    timer.reset();
    // The flag is the handler's last statement, so seeing it right after reset shows that the
    // destructor waited about 30 ms instead of returning at once.
    EXPECT_TRUE(returned);
    EXPECT_EQ(seen.load(), 2u);
}

// A handler that a running timer is given in place of its old one: the old handler is never destroyed
// while it is still running, whether it is replaced from another thread or from within itself.
TEST(ThreadTimer, AHandlerIsNotDestroyedWhileItRuns) {
    static std::atomic<int> running{0};  // the handler running now, 0 when none
    static std::atomic<int> violations{0};
    static std::atomic<bool> replaced{false}; // the replacing handler has stopped the timer
    // Reports its own destruction: if the handler with the same Id is marked as running at that
    // moment, the timer has dropped a handler in use.
    struct TProbe {
        int Id;
        ~TProbe() {
            if (running.load() == Id) ++violations;
        }
    };
    auto handler = [](int id, bool replaceItself) {
        // The probe is shared, so copies of the handler made on the way into the timer don't
        // trigger it; it dies with the last copy. The temporary TProbe dies on this line too, but
        // under an Id that no handler has run with yet, so it is not counted.
        auto probe = std::make_shared<TProbe>(TProbe{id});
        return [probe, id, replaceItself](TThreadTimer* sender) {
            running = id;
            if (replaceItself) {
                // Replaces the handler from within itself. The captures of the running one must
                // outlive this call, since running still holds its id until the end of the body.
                sender->SetOnTimer([](TThreadTimer* s) {
                    // Disabled before the flag is raised: once the test thread sees replaced, this
                    // handler can no longer undo the SetEnabled(true) that comes next.
                    s->SetEnabled(false);
                    replaced = true;
                });
            } else {
                // Longer than the 1 ms the test thread sleeps between replacements, so many
                // replacements arrive while the old handler is running.
                Sleep(2);
            }
            running = 0;
        };
    };
    for (bool fromItself : {false, true}) {
        SCOPED_TRACE(fromItself);
        running = 0;
        violations = 0;
        replaced = false;
        TThreadTimer timer;
        timer.SetInterval(1);
        timer.SetEnabled(true);
        // Ids start at 1 because 0 in running means that no handler runs; a probe with Id 0 would
        // count as a violation whenever the timer is idle.
        int next = 1;
        timer.SetOnTimer(handler(next++, fromItself));
        for (int i = 0; i < 40; ++i) {
            // The timer is changed from here only once the handlers on its thread have done with it.
            if (fromItself) {
                EXPECT_TRUE(WaitUntil([&] { return replaced.load(); }));
                // Cleared while the timer is disabled, before the next handler is installed, so
                // the next wait cannot be satisfied by the previous round.
                replaced = false;
            } else {
                Sleep(1);
            }
            timer.SetOnTimer(handler(next++, fromItself));
            // Needed because the replacing handler left the timer disabled; otherwise the new
            // handler would never run and the next wait would time out.
            if (fromItself) timer.SetEnabled(true);
        }
        if (fromItself) EXPECT_TRUE(WaitUntil([&] { return replaced.load(); }));
        timer.SetEnabled(false);
        EXPECT_EQ(violations.load(), 0);
    }
}

TEST(RecordsBitmap, CountsSearchesAndSetOperations) {
    TRecordsBitmap bitmap;
    bitmap.SetNumOfBits(40);
    bitmap.SetBits();
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 40);
    // Shrinking to 33 cuts off seven set bits, and growing back must bring them in as 0, which
    // leaves 33 of 40.
    bitmap.SetNumOfBits(33);
    bitmap.SetNumOfBits(40);
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 33);
    bitmap.ClearBits();
    // Inverting an empty bitmap of 40 must give exactly 40, so unused bits of the last word may
    // not show up in the count.
    bitmap.NotBits();
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 40);
    Integer n = 40;
    EXPECT_FALSE(bitmap.GetNextBitsSet(n, 1));
    bitmap.ClearBits();
    bitmap.SetBit(5);
    bitmap.SetBit(9);
    n = 0;
    // The count asks for the second member after n: from 0 that passes 5 and lands on 9, and n is
    // overwritten with the result.
    EXPECT_TRUE(bitmap.GetNextBitsSet(n, 2));
    EXPECT_EQ(n, 9);
    n = 5;
    // The search begins behind n, so member 5 itself is not found again. That is what lets a loop
    // walk the bitmap with one variable.
    EXPECT_TRUE(bitmap.GetNextBitsSet(n, 1));
    EXPECT_EQ(n, 9);
    n = 9;
    EXPECT_FALSE(bitmap.GetNextBitsSet(n, 1));
    n = 1;
    EXPECT_FALSE(bitmap.GetPreviousBitsSet(n, 1));
    n = 40;
    // Downwards from 40 the first member is 9 and the second is 5.
    EXPECT_TRUE(bitmap.GetPreviousBitsSet(n, 2));
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(bitmap.IsBitSet(9));
    bitmap.ClearBit(9);
    EXPECT_FALSE(bitmap.IsBitSet(9));

    // Searches across many words, against a plain scan.
    TRecordsBitmap large, other;
    large.SetNumOfBits(100000);
    other.SetNumOfBits(100000);
    std::vector<Integer> set;
    // Gives 101 members, 7, 1004, 2001 and so on up to 99707. The step is odd, so they alternate
    // between odd and even: 51 odd, 50 even.
    for (Integer b = 7; b <= 100000; b += 997) {
        large.SetBit(b);
        set.push_back(b);
    }
    for (Integer b = 1; b <= 100000; b += 2)
        other.SetBit(b);
    EXPECT_EQ(large.GetTotalBitsSet(), Integer(set.size()));
    n = 0;
    EXPECT_TRUE(large.GetNextBitsSet(n, 10));
    // The tenth member, 7 + 9 * 997 = 8980.
    EXPECT_EQ(n, set[9]);
    // A walk step by step meets every member in order, past long runs of empty words, and the last
    // bit of a partly used word.
    std::vector<Integer> walked;
    for (n = 0; large.GetNextBitsSet(n, 1);)
        walked.push_back(n);
    EXPECT_EQ(walked, set);
    TRecordsBitmap tail;
    tail.SetNumOfBits(70);
    tail.SetBit(70);
    n = 1;
    EXPECT_TRUE(tail.GetNextBitsSet(n, 1));
    EXPECT_EQ(n, 70);
    EXPECT_FALSE(tail.GetNextBitsSet(n, 1));
    n = 100001;
    EXPECT_TRUE(large.GetPreviousBitsSet(n, 3));
    // The third member from the end, index 98 of 101: 7 + 98 * 997 = 97713.
    EXPECT_EQ(n, set[set.size() - 3]);
    TRecordsBitmap copy;
    copy.Assign(large);
    copy.AndBits(other); // the odd members
    Integer odd = 0;
    for (Integer b : set)
        odd += b % 2;
    EXPECT_EQ(copy.GetTotalBitsSet(), odd);
    copy.Assign(large);
    copy.OrBits(other);
    // The 51 odd members are in both bitmaps and count once: 50000 + 101 - 51 = 50050.
    EXPECT_EQ(copy.GetTotalBitsSet(), 50000 + Integer(set.size()) - odd);
    copy.XorBits(other);
    // The copy is the union by now, so the XOR takes out all 50000 odd bits and leaves the 50 even
    // members.
    EXPECT_EQ(copy.GetTotalBitsSet(), Integer(set.size()) - odd);
    copy.SetNumOfBits(0);
    EXPECT_EQ(copy.GetTotalBitsSet(), 0);
}

// The bitmap keeps a window of words that may hold members and a mark for "all set": random sequences
// of every operation, on bitmaps of a few members, of every member and of mixed content, must answer
// as a plain array of flags does.
// Two bitmaps exchanged whole keep their own sizes, members and "every bit set" marks, and each goes on
// working with the other's storage.
TEST(RecordsBitmap, SwappedBitmapsKeepTheirMembersAndWorkOn) {
    TRecordsBitmap full, sparse;
    full.SetNumOfBits(100000);
    full.SetBits();
    sparse.SetNumOfBits(70);
    sparse.SetBit(3);
    sparse.SetBit(70);
    // From here the names are crossed: full holds the 70-bit bitmap with two members, sparse the
    // 100000-bit one with every bit set.
    full.Swap(sparse);
    EXPECT_EQ(full.NumOfBits(), 70);
    EXPECT_EQ(full.GetTotalBitsSet(), 2);
    EXPECT_TRUE(full.IsBitSet(3) && full.IsBitSet(70) && !full.IsBitSet(4));
    EXPECT_EQ(sparse.NumOfBits(), 100000);
    EXPECT_EQ(sparse.GetTotalBitsSet(), 100000);
    // Takes one member out of a bitmap marked as all set, then grows it by 64 bits. The gained
    // bits must be 0, so the count is 100000 - 1 and not 100063.
    sparse.ClearBit(99999);
    sparse.SetNumOfBits(100064);
    EXPECT_EQ(sparse.GetTotalBitsSet(), 99999);
    EXPECT_FALSE(sparse.IsBitSet(100001));
    full.SetNumOfBits(200);
    full.SetBit(200);
    EXPECT_EQ(full.GetTotalBitsSet(), 3);
    TRecordsBitmap empty;
    empty.Swap(full);
    EXPECT_EQ(full.NumOfBits(), 0);
    EXPECT_EQ(empty.GetTotalBitsSet(), 3);
}

TEST(RecordsBitmap, AgreesWithAPlainModelOverRandomOperations) {
    // Pairs the bitmap under test with a plain array of flags. Each operation below is applied to
    // both, and Resize keeps them at the same size.
    struct TModel {
        TRecordsBitmap Bits;
        std::vector<bool> Flags; // index n for bit n; index 0 unused
        void Resize(Integer n) {
            Bits.SetNumOfBits(n);
            Flags.resize(std::size_t(n) + 1, false);
        }
        Integer Size() const { return Integer(Flags.size()) - 1; }
    };
    // The fixed seed repeats the same sequence on every run, so the round and step printed on a
    // failure can be reached again.
    std::mt19937 random(2024);
    // Gives 0 to below - 1; the lower limit of 1 avoids a division by zero.
    auto pick = [&](Integer below) { return Integer(random() % std::uint32_t(std::max<Integer>(below, 1))); };
    for (Integer round = 0; round < 60; ++round) {
        // Every third round starts with 1 to 70 bits, where edges of words are hit often, the
        // others with up to 5000.
        const Integer size = round % 3 == 0 ? 1 + pick(70) : 1 + pick(5000);
        TModel a, b;
        a.Resize(size);
        b.Resize(size);
        for (Integer step = 0; step < 400; ++step) {
            TModel& target = random() % 2 ? a : b;
            const TModel& other = &target == &a ? b : a;
            const Integer n = 1 + pick(target.Size());
            // Of the 14 values, 0 and 1 set a single bit, 2 to 10 have one operation each, and 11
            // to 13 fall to the default, which sets small clusters.
            switch (pick(14)) {
            case 0:
            case 1:
                target.Bits.SetBit(n);
                target.Flags[std::size_t(n)] = true;
                break;
            case 2:
                target.Bits.ClearBit(n);
                target.Flags[std::size_t(n)] = false;
                break;
            case 3:
                target.Bits.SetBits();
                // Starts at index 1, since a true flag at the unused index 0 would stand for no
                // bit.
                std::fill(target.Flags.begin() + 1, target.Flags.end(), true);
                break;
            case 4:
                target.Bits.ClearBits();
                std::fill(target.Flags.begin(), target.Flags.end(), false);
                break;
            case 5:
                target.Bits.NotBits();
                for (std::size_t i = 1; i < target.Flags.size(); ++i)
                    target.Flags[i] = !target.Flags[i];
                break;
            case 6:
                target.Bits.AndBits(other.Bits);
                for (std::size_t i = 1; i < target.Flags.size(); ++i)
                    target.Flags[i] = target.Flags[i] && other.Flags[i];
                break;
            case 7:
                target.Bits.OrBits(other.Bits);
                for (std::size_t i = 1; i < target.Flags.size(); ++i)
                    target.Flags[i] = target.Flags[i] || other.Flags[i];
                break;
            case 8:
                target.Bits.XorBits(other.Bits);
                for (std::size_t i = 1; i < target.Flags.size(); ++i)
                    target.Flags[i] = target.Flags[i] != other.Flags[i];
                break;
            case 9:
                target.Bits.Assign(other.Bits);
                target.Flags = other.Flags;
                break;
            case 10: {
                // Both change size together (set operations combine bitmaps of one size); bits cut off
                // are gone, bits gained are 0.
                const Integer resized = 1 + pick(step % 2 ? 70 : 5000);
                a.Resize(resized);
                b.Resize(resized);
                break;
            }
            default: // a few members in one place, as an index range leaves them
                for (Integer k = 0; k < 3; ++k) {
                    // Stays inside the bitmap: with 50 bits, n = 45 and an offset of 30 the bit is
                    // 50, not 75.
                    const Integer m = std::min(target.Size(), n + pick(40));
                    target.Bits.SetBit(m);
                    target.Flags[std::size_t(m)] = true;
                }
                break;
            }
            // Both are compared after each step although most steps change one, so an operation
            // that altered its operand would be noticed as well.
            for (const TModel* model : {&a, &b}) {
                const Integer bits = model->Size();
                ASSERT_EQ(model->Bits.NumOfBits(), bits);
                std::vector<Integer> members;
                for (Integer i = 1; i <= bits; ++i)
                    if (model->Flags[std::size_t(i)]) members.push_back(i);
                ASSERT_EQ(model->Bits.GetTotalBitsSet(), Integer(members.size())) << "round " << round << " step " << step;
                for (Integer probe = 0; probe < 6; ++probe) {
                    const Integer at = 1 + pick(bits);
                    ASSERT_EQ(model->Bits.IsBitSet(at), bool(model->Flags[std::size_t(at)]));
                }
                // Searches from a random place for the count-th member either way.
                const Integer from = pick(bits + 2);
                const Integer count = 1 + pick(9);
                // The first member greater than from, as the search excludes its starting place.
                // With members 3, 5, 9, from 5 and count 1, the answer is 9.
                auto above = std::upper_bound(members.begin(), members.end(), from);
                Integer found = from;
                const bool next = model->Bits.GetNextBitsSet(found, count);
                ASSERT_EQ(next, members.end() - above >= count);
                if (next) ASSERT_EQ(found, *(above + (count - 1)));
                // The first member not less than from, so those before it are strictly smaller. In
                // the same example, count 1 gives 3.
                auto below = std::lower_bound(members.begin(), members.end(), from);
                found = from;
                const bool previous = model->Bits.GetPreviousBitsSet(found, count);
                ASSERT_EQ(previous, below - members.begin() >= count);
                if (previous) ASSERT_EQ(found, *(below - count));
            }
        }
        // A walk meets every member in order.
        std::vector<Integer> walked, expected;
        for (Integer n = 0; a.Bits.GetNextBitsSet(n, 1);)
            walked.push_back(n);
        for (Integer i = 1; i <= a.Size(); ++i)
            if (a.Flags[std::size_t(i)]) expected.push_back(i);
        ASSERT_EQ(walked, expected);
    }
}

TEST(LocaleStringList, SortedSearchesAndPartials) {
    TLocaleStringList list;
    for (const char* word : {"data", "COMP*", "Apple", "apple", "zebra", "DAT*"})
        list.Add(word);
    // Six words go in and "apple" is dropped as a duplicate of "Apple", whose spelling stays
    // because it came first.
    ASSERT_EQ(list.Count(), 5); // duplicates ignored, case-insensitively
    EXPECT_EQ(list[0], "Apple");
    int index;
    EXPECT_TRUE(list.Find("APPLE", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.Find("COMPUTER", index));
    // An entry ending in * matches by its beginning, which Find does not do: "computer" is no
    // entry, but it starts with "COMP".
    EXPECT_TRUE(list.FindUsingPartials("computer", index));
    EXPECT_EQ(list[index], "COMP*");
    EXPECT_TRUE(list.FindUsingPartials("DATABASE", index));
    // "DA" is shorter than the beginning that "DAT*" asks for, and "data" has no star, so neither
    // matches.
    EXPECT_FALSE(list.FindUsingPartials("DA", index));
    index = 0;
    EXPECT_TRUE(list.FindPartial("ZEBRAS", index, 4));
    EXPECT_EQ(list[index], "zebra");
    // 4 is the last of the five entries, so nothing is left to search, although "Apple" at 0 would
    // match.
    index = 4;
    EXPECT_FALSE(list.FindPartial("APP", index, 3)); // the search starts behind the given index

    TStringList plain;
    plain.Add("b");
    plain.Add("A");
    TLocaleStringList copy;
    // Sorting is off while the strings are added, so that "A" in front is the work of the Sort
    // call.
    copy.SetSorted(false);
    copy.AddStrings(plain);
    copy.Sort();
    EXPECT_EQ(copy[0], "A");
}

TEST(FieldHelpers, SizesAndBasicExpressions) {
    // Each row is type, subtype, declared length and expected size. Type 1 with length 10 takes 11
    // under subtype 0 and 21 under subtype 32, while types 9 and 15 take the declared length
    // itself.
    const std::tuple<Byte, Byte, Integer, Integer> sizes[] = {
        {1, 0, 10, 11}, {1, 32, 10, 21}, {2, 0, 0, 4},  {3, 0, 0, 8},    {4, 0, 0, 2},
        {5, 0, 0, 2},   {6, 0, 0, 4},    {7, 0, 0, 8},  {8, 0, 0, 34},   {9, 0, 16, 16},
        {10, 0, 0, 4},  {11, 0, 0, 8},   {12, 0, 0, 2}, {15, 0, 20, 20}, {18, 0, 0, 8},
    };
    for (auto [type, sub, declared, size] : sizes)
        EXPECT_EQ(PhysicalFieldSize(type, sub, declared), size) << int(type);
    EXPECT_EQ(GetDefaultDataSize(1, 0), 513);
    EXPECT_EQ(GetDefaultDataSize(1, 32), 256);
    EXPECT_EQ(GetDefaultDataSize(1, 50), 39);
    EXPECT_EQ(GetDefaultDataSize(15, 0), 513);
    EXPECT_EQ(GetDefaultDataSize(8, 0), 34);
    EXPECT_EQ(GetDefaultDataSize(13, 0), 0);

    // Each row is text, type and expected verdict. The limits matter most: "32768" is one above
    // the signed 16-bit range and fails for type 5, while type 12 takes "65535". Type 11 accepts a
    // date, a time or both.
    const std::tuple<const char*, Byte, bool> expressions[] = {
        {"current_date", 2, true},
        {"2010-11-02", 2, true},
        {"x", 2, false},
        {"", 3, true},
        {"anything", 3, false},
        {"CURRENT_TIME", 10, true},
        {"14:30", 10, true},
        {"CURRENT_DATE", 11, true},
        {"2010-11-02 14:30", 11, true},
        {"14:30", 11, true},
        {"true", 4, true},
        {"1", 4, false},
        {"-32768", 5, true},
        {"32768", 5, false},
        {"65535", 12, true},
        {"1.5", 7, true},
        {"1.2345", 8, true},
        {"12x", 6, false},
        {"free text", 1, true},
        {"x", 13, true},
    };
    for (auto [text, type, ok] : expressions)
        EXPECT_EQ(VerifyBasicExpression(text, type), ok) << text << " " << int(type);

    void* block = std::malloc(8);
    // Takes the pointer by reference and sets it to null, which makes the second call below
    // harmless.
    DeAllocMem(block);
    EXPECT_EQ(block, nullptr);
    DeAllocMem(block);
    // The ids compare as signed numbers; read as unsigned, -1 would come after 2.
    EXPECT_EQ(CompareRecordIDs(-1, 2), -1);
    EXPECT_EQ(CompareBlockOffsets(3, 3), 0);
}

} // namespace
