// The real local database object, counting the SQL run through it. Apart from the mapper's tests
// because the local database object's headers and the mapper's both name a port direction type.
#include <atomic>

#include "LxLocalDBObj/LxLocalDB.h"

namespace {

class CountingLocalDb : public CLxLocalDB {
 public:
  explicit CountingLocalDb(std::atomic<int>* calls) : m_calls(calls) {}
  HRESULT DoGenericSQL(const std::string& connect, const std::string& sql, ResultTable* rows) override {
    ++*m_calls;
    return CLxLocalDB::DoGenericSQL(connect, sql, rows);
  }

 private:
  std::atomic<int>* m_calls;
};

}  // namespace

ComPtr<ILxLocalDB6Itf> MakeCountingLocalDb(std::atomic<int>* calls) {
  ComPtr<ILxLocalDB6Itf> db;
  db = MakeComObject<CountingLocalDb>(calls);
  return db;
}
