// The abstract base of the local database object's named records: devices, levels, categories
// and system salvos. Each record keeps its own ID and name.
#pragma once

#include <string>

namespace NamedObject {

class CNamedObject {
 public:
  virtual ~CNamedObject() = default;
  // Replaces *name with a copy of the record's name.
  virtual void GetName(std::string* name) const = 0;
  virtual void SetName(const std::string& name) = 0;
};

}  // namespace NamedObject
