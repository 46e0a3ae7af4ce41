// The table of exported objects and remote holds, without a bus.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Bus/ReferenceTable.h"
#include "TestObjects.h"

namespace {

using lx::bus::ReferenceTable;
using lx::bus::testing::CTestSink;

ComPtr<IUnknown> NewObject() {
  ComPtr<IUnknown> object;
  MakeComObject<CTestSink>().As(object);
  return object;
}

TEST(ReferenceTable, AnObjectLeavesWithTheLastHoldOfItsLastHolder) {
  ReferenceTable table;
  ComPtr<IUnknown> object = NewObject();
  auto entry = table.FindOrCreate(object.Get());
  EXPECT_EQ(table.FindOrCreate(object.Get()), entry);  // one entry per identity
  ReferenceTable::AddHold(*entry, ":1.5", 2);
  ReferenceTable::AddHold(*entry, ":1.6", 1);
  EXPECT_EQ(table.HoldCount(object.Get()), 3u);

  EXPECT_TRUE(table.DropHolds(":1.5", entry->id, 1, false).empty());
  EXPECT_TRUE(table.DropHolds(":1.7", entry->id, 5, false).empty());  // no holds of its own: nothing
  EXPECT_TRUE(table.DropHolds(":1.5", entry->id, 9, false).empty());  // never below zero, :1.6 still holds
  EXPECT_EQ(table.HoldCount(object.Get()), 1u);
  auto dead = table.DropHolds(":1.6", entry->id, 1, false);
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_EQ(dead[0], entry);
  EXPECT_EQ(table.Find(entry->id), nullptr);
  EXPECT_EQ(table.Find(object.Get()), nullptr);

  // Exported again, the object gets a new number: a reference to the old one stays dead.
  auto again = table.FindOrCreate(object.Get());
  EXPECT_GT(again->id, entry->id);
}

TEST(ReferenceTable, AHolderThatLeavesDropsEveryHoldItHad) {
  ReferenceTable table;
  ComPtr<IUnknown> a = NewObject(), b = NewObject();
  auto ea = table.FindOrCreate(a.Get());
  auto eb = table.FindOrCreate(b.Get());
  ReferenceTable::AddHold(*ea, ":1.9", 4);
  ReferenceTable::AddHold(*eb, ":1.9", 1);
  ReferenceTable::AddHold(*eb, ":1.10", 1);
  auto dead = table.DropHolds(":1.9", 0, 0, true);
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_EQ(dead[0], ea);
  EXPECT_EQ(table.Find(eb->id), eb);
  EXPECT_EQ(table.HoldCount(b.Get()), 1u);
}

TEST(ReferenceTable, DisconnectAndUnusedEntriesLeaveAtOnce) {
  ReferenceTable table;
  ComPtr<IUnknown> held = NewObject(), unused = NewObject();
  auto entry = table.FindOrCreate(held.Get());
  ReferenceTable::AddHold(*entry, ":1.2", 1);
  table.DropIfUnused(entry);  // it has a hold: stays
  EXPECT_EQ(table.Find(entry->id), entry);
  EXPECT_EQ(table.Disconnect(held.Get()), entry);
  EXPECT_FALSE(entry->calls->IsOpen());
  EXPECT_EQ(table.Find(entry->id), nullptr);
  EXPECT_EQ(table.Disconnect(held.Get()), nullptr);

  auto never = table.FindOrCreate(unused.Get());
  table.DropIfUnused(never);
  EXPECT_EQ(table.Find(unused.Get()), nullptr);
  EXPECT_TRUE(table.TakeAll().empty());
}

// Whoever lets an object go waits for the calls other threads run in it, never for its own
// thread's (an object's method may disconnect it), and no call starts once it is closed.
TEST(ObjectCalls, ClosingWaitsForTheCallsOfOtherThreadsOnly) {
  ComPtr<IUnknown> object = NewObject();
  lx::bus::ObjectCalls calls(object.Get());
  ComPtr<IUnknown> mine = calls.Enter();
  EXPECT_EQ(mine.Get(), object.Get());

  std::atomic<bool> entered{false}, left{false};
  std::thread other([&] {
    ComPtr<IUnknown> held = calls.Enter();
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a call that takes a while
    held.Reset();
    left = true;
    calls.Leave();
  });
  while (!entered) std::this_thread::yield();
  calls.Close();
  EXPECT_FALSE(calls.Enter());
  calls.WaitForOtherThreads();  // despite this thread's own call, which is still running
  EXPECT_TRUE(left);
  other.join();
  mine.Reset();
  calls.Leave();
}

// What an object's own call lets go of (its stubs, when it disconnects itself) stays until that
// thread's calls in it have left, nested ones included; outside a call nothing is kept.
TEST(ObjectCalls, WhatACallLetsGoOfStaysUntilItsThreadLeaves) {
  ComPtr<IUnknown> object = NewObject();
  lx::bus::ObjectCalls calls(object.Get());
  auto stubs = std::make_shared<int>(0);
  std::weak_ptr<int> watch = stubs;
  EXPECT_FALSE(calls.KeepWhileThisThreadCalls(std::make_shared<int>(0)));

  ComPtr<IUnknown> outer = calls.Enter();
  ComPtr<IUnknown> nested = calls.Enter();
  EXPECT_TRUE(calls.KeepWhileThisThreadCalls(std::move(stubs)));
  std::thread other([&] { EXPECT_FALSE(calls.KeepWhileThisThreadCalls(std::make_shared<int>(0))); });
  other.join();
  nested.Reset();
  calls.Leave();
  EXPECT_FALSE(watch.expired()) << "the outer call still runs";
  outer.Reset();
  calls.Leave();
  EXPECT_TRUE(watch.expired());
}

TEST(ExportPaths, OnlyTheLayersOwnFormGivesAnObjectNumber) {
  EXPECT_EQ(lx::bus::ExportPath(42, "ILxData"), "/lx/o42/ILxData");
  const struct {
    const char* path;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"/lx/o42/ILxData", 42},
      {"/lx/o9999999999999999999/IUnknown", 9999999999999999999ull},  // at most 19 digits: no overflow
      {"/lx/o/ILxData", std::nullopt},
      {"/lx/o42", std::nullopt},
      {"/lx/o4x2/ILxData", std::nullopt},
      {"/lx/o123456789012345678901/ILxData", std::nullopt},
      {"/lx/p42/ILxData", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lx::bus::IdFromPath(c.path), c.id) << c.path;
}

}  // namespace
