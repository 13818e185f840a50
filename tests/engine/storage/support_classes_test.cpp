#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
    const void* stale = object;
    delete object;
    EXPECT_FALSE(TSafeObject::IsObject(stale));
    int notAnObject = 0;
    EXPECT_FALSE(TSafeObject::IsObject(&notAnObject));
    EXPECT_FALSE(TSafeObject::IsObject(reinterpret_cast<const void*>(0x12345678)));
}

// Waits, bounded, until the condition holds.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 400 && !condition(); ++i)
        Sleep(5);
    return condition();
}

TEST(ThreadTimer, StartsOnlyWhenEnabledWithIntervalAndHandler) {
    TThreadTimer timer;
    std::atomic<int> ticks{0};
    std::atomic<DWord> tickThread{0};
    timer.SetInterval(0);
    timer.SetOnTimer([&](TThreadTimer* sender) {
        EXPECT_EQ(sender, &timer);
        tickThread = GetCurrentThreadId();
        ++ticks;
    });
    timer.SetEnabled(true);
    EXPECT_FALSE(timer.Running());
    timer.SetInterval(5);
    EXPECT_TRUE(timer.Running());
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 2; }));
    EXPECT_NE(tickThread.load(), GetCurrentThreadId());
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Running());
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
            if (stopped) ++late;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        });
        timer->SetEnabled(true);
        Sleep(3);
        if (round % 2 == 0)
            timer->SetEnabled(false);
        else
            timer.reset();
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
        sender->SetEnabled(false);
    });
    timer.SetEnabled(true);
    EXPECT_TRUE(WaitUntil([&] { return !timer.Running(); }));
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
        Sleep(30);
        seen = sender->Interval();
        returned = true;
    });
    timer->SetEnabled(true);
    EXPECT_TRUE(WaitUntil([&] { return !timer->Running(); }));
    timer.reset();
    EXPECT_TRUE(returned);
    EXPECT_EQ(seen.load(), 2u);
}

TEST(RecordsBitmap, CountsSearchesAndSetOperations) {
    TRecordsBitmap bitmap;
    bitmap.SetNumOfBits(40);
    bitmap.SetBits();
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 40);
    bitmap.SetNumOfBits(33);
    bitmap.SetNumOfBits(40);
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 33);
    bitmap.ClearBits();
    bitmap.NotBits();
    EXPECT_EQ(bitmap.GetTotalBitsSet(), 40);
    Integer n = 40;
    EXPECT_FALSE(bitmap.GetNextBitsSet(n, 1));
    bitmap.ClearBits();
    bitmap.SetBit(5);
    bitmap.SetBit(9);
    n = 0;
    EXPECT_TRUE(bitmap.GetNextBitsSet(n, 2));
    EXPECT_EQ(n, 9);
    n = 5;
    EXPECT_TRUE(bitmap.GetNextBitsSet(n, 1));
    EXPECT_EQ(n, 9);
    n = 9;
    EXPECT_FALSE(bitmap.GetNextBitsSet(n, 1));
    n = 1;
    EXPECT_FALSE(bitmap.GetPreviousBitsSet(n, 1));
    n = 40;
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
    for (Integer b = 7; b <= 100000; b += 997) {
        large.SetBit(b);
        set.push_back(b);
    }
    for (Integer b = 1; b <= 100000; b += 2)
        other.SetBit(b);
    EXPECT_EQ(large.GetTotalBitsSet(), Integer(set.size()));
    n = 0;
    EXPECT_TRUE(large.GetNextBitsSet(n, 10));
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
    EXPECT_EQ(copy.GetTotalBitsSet(), 50000 + Integer(set.size()) - odd);
    copy.XorBits(other);
    EXPECT_EQ(copy.GetTotalBitsSet(), Integer(set.size()) - odd);
    copy.SetNumOfBits(0);
    EXPECT_EQ(copy.GetTotalBitsSet(), 0);
}

TEST(LocaleStringList, SortedSearchesAndPartials) {
    TLocaleStringList list;
    for (const char* word : {"data", "COMP*", "Apple", "apple", "zebra", "DAT*"})
        list.Add(word);
    ASSERT_EQ(list.Count(), 5); // duplicates ignored, case-insensitively
    EXPECT_EQ(list[0], "Apple");
    int index;
    EXPECT_TRUE(list.Find("APPLE", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.Find("COMPUTER", index));
    EXPECT_TRUE(list.FindUsingPartials("computer", index));
    EXPECT_EQ(list[index], "COMP*");
    EXPECT_TRUE(list.FindUsingPartials("DATABASE", index));
    EXPECT_FALSE(list.FindUsingPartials("DA", index));
    index = 0;
    EXPECT_TRUE(list.FindPartial("ZEBRAS", index, 4));
    EXPECT_EQ(list[index], "zebra");
    index = 4;
    EXPECT_FALSE(list.FindPartial("APP", index, 3)); // the search starts behind the given index

    TStringList plain;
    plain.Add("b");
    plain.Add("A");
    TLocaleStringList copy;
    copy.SetSorted(false);
    copy.AddStrings(plain);
    copy.Sort();
    EXPECT_EQ(copy[0], "A");
}

TEST(FieldHelpers, SizesAndBasicExpressions) {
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
    DeAllocMem(block);
    EXPECT_EQ(block, nullptr);
    DeAllocMem(block);
    EXPECT_EQ(CompareRecordIDs(-1, 2), -1);
    EXPECT_EQ(CompareBlockOffsets(3, 3), 0);
}

} // namespace
