// A packed list of records from the wire: any bytes are refused with BadData or accepted, never a
// crash; what is accepted packs again into the very same bytes (nothing read beyond the list,
// nothing of it lost). Two layouts: the router server's takes, and one with every kind of field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Interfaces/LxBusTestMarshal.h"
#include "Interfaces/LxRtrServerCOMarshal.h"

namespace {

template <class T>
void Check(const std::uint8_t* data, std::size_t size) {
  std::vector<T> list;
  try {
    list = lx::bus::UnpackList<T>(data, size);
  } catch (const lx::bus::BadData&) {
    return;
  }
  std::vector<std::uint8_t> again(lx::bus::PackedListBytes(list));
  lx::bus::PackList(list, again.data());
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check<LxDstDevTakeDataWithRtrID>(data, size);
  Check<LxBusTestFixed>(data, size);
  return 0;
}
