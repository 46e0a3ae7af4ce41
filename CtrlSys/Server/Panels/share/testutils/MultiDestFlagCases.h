// The flag pairs of a MULTI_DEST_INDEX_ENTRY line (selectable, then user-definable) in every
// combination, with what each gives the slot: the tables of the models' reader tests.
#pragma once

namespace lx::panel::testing {

struct MultiDestFlagCase {
  const char* flags;  // the line's last two fields
  bool selectable;
  bool userDefinable;
};

inline constexpr MultiDestFlagCase kMultiDestFlagCases[] = {
    {"TRUE\tTRUE", true, true},
    {"TRUE\tFALSE", true, false},
    {"FALSE\tTRUE", false, true},
    {"FALSE\tFALSE", false, false},
};

}  // namespace lx::panel::testing
