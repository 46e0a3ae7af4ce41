/*
 * Tests the reference counting and interface lookup that ComObject supplies and ComPtr relies on.
 * Two global counters record how many objects are alive and how many have ended, so a leak or a
 * double delete shows up as a wrong number. The cases go from identity across interfaces, through
 * copies and moves, to use from several threads and references taken during destruction.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Com/Unknown.h"
#include "Platform/Com/tests/TestInterfaces.h"

namespace {

std::atomic<int> g_alive{0};

// Two interface branches mean two IUnknown bases at different addresses, which is what makes the
// identity checks below meaningful.
class CTwoInterfaces : public ComObject<ITestValue2, ITestOther> {
 public:
  CTwoInterfaces() { ++g_alive; }
  ~CTwoInterfaces() override { --g_alive; }
  HRESULT GetValue(long* value) override { return *value = m_value, S_OK; }
  HRESULT SetValue(long value) override { return m_value = value, S_OK; }
  HRESULT Ping() override { return S_OK; }

 private:
  long m_value = 0;
};

}  // namespace

TEST(ComObject, QueryInterfaceAnswersInterfacesTheirBasesAndOneIdentity) {
  auto object = MakeComObject<CTwoInterfaces>();
  struct Case {
    const IID* iid;
    void* expected;
  };
  const Case cases[] = {
      {&IUnknown::kIid, object->GetUnknown()},
      {&ITestValue::kIid, static_cast<ITestValue*>(object.Get())},
      {&ITestValue2::kIid, static_cast<ITestValue2*>(object.Get())},
      {&ITestOther::kIid, static_cast<ITestOther*>(object.Get())},
  };
  for (const auto& c : cases) {
    void* p = nullptr;
    ASSERT_EQ(object->QueryInterface(*c.iid, &p), S_OK) << GuidToString(*c.iid);
    EXPECT_EQ(p, c.expected);
    // QueryInterface added a reference for the caller, which has to be given back.
    static_cast<IUnknown*>(p)->Release();
  }
  // Every interface leads back to the same IUnknown.
  ComPtr<ITestOther> other;
  ASSERT_EQ(ComPtr<ITestValue2>(object).As(other), S_OK);
  ComPtr<IUnknown> u1, u2;
  ASSERT_EQ(other.As(u1), S_OK);
  ASSERT_EQ(ComPtr<ITestValue>(object).As(u2), S_OK);
  EXPECT_EQ(u1, u2);

  // Starts non-null to show that a failed query clears the pointer.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->QueryInterface(lx::Guid("{5A1C0C52-3E0B-4C8E-9F37-3F0AF3B0AFFF}"), &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(object->QueryInterface(ITestOther::kIid, nullptr), E_POINTER);
}

TEST(ComPtr, CountsReferencesAndDeletesOnTheLast) {
  {
    auto a = MakeComObject<CTwoInterfaces>();
    EXPECT_EQ(g_alive, 1);
    ComPtr<ITestValue2> b = a;                     // copy: +1
    ComPtr<ITestValue2> c = std::move(b);          // move: +0
    EXPECT_FALSE(b);
    EXPECT_EQ(c->AddRef(), 3u);                    // a, c and this one
    EXPECT_EQ(c->Release(), 2u);
    ComPtr<ITestValue2> d;
    d.Attach(c.Detach());                          // hand-over: +0
    EXPECT_EQ(d->AddRef(), 3u);
    d->Release();
    // The reference held by d keeps the object alive until the scope ends.
    a = nullptr;
    EXPECT_EQ(g_alive, 1);
  }
  EXPECT_EQ(g_alive, 0);
}

TEST(ComObject, ReferenceCountingIsThreadSafe) {
  auto object = MakeComObject<CTwoInterfaces>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The raw pointer holds no reference, so object must stay until the joins below.
    threads.emplace_back([p = object.Get()] {
      for (int i = 0; i < 20000; ++i) {
        ComPtr<ITestValue2> copy(p);
        ComPtr<ITestOther> other;
        copy.As(other);
      }
    });
  }
  for (auto& t : threads) t.join();
  // Two means object and this call; an update lost in the 160000 rounds would leave another count.
  EXPECT_EQ(object->AddRef(), 2u);
  object->Release();
  object = nullptr;
  EXPECT_EQ(g_alive, 0);
}

namespace {

std::atomic<int> g_ended{0};

// An object that, as it goes, passes itself on as a call would: the call asks for its identity
// and lets go of it again (the bus does so for a sink it cancels, and fails when it is stopping).
class CPassesItselfOnAsItGoes : public ComObject<ITestValue2> {
 public:
  ~CPassesItselfOnAsItGoes() override {
    PassOn();
    ++g_ended;
  }
  HRESULT GetValue(long* value) override { return *value = 0, S_OK; }
  HRESULT SetValue(long) override { return S_OK; }

 protected:
  void OnFinalRelease() override { PassOn(); }

 private:
  // Takes a reference and drops it at once. During destruction this brings the count back to zero,
  // which must not start a second delete.
  void PassOn() { ComPtr<IUnknown> identity(GetUnknown()); }
};

}  // namespace

TEST(ComObject, ReferencesTakenAndGivenBackAsTheObjectGoesDoNotDeleteItAgain) {
  // Clearing the temporary drops the sole reference, so the object ends within this statement.
  MakeComObject<CPassesItselfOnAsItGoes>() = nullptr;
  EXPECT_EQ(g_ended, 1);
}
