// The small records of the configuration model: the error texts of the status codes (one
// table per process), the user names, the system salvos and the virtual-level groups.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "LxLocalDBObj/NamedObject.h"

// The long and short text of each status code from the "ErrorMsgs" catalog. The table is read
// once per process, by the first successful Load, and shared by every instance.
class CLxErrorMessageArray {
 public:
  virtual ~CLxErrorMessageArray() = default;

  // True at once when the process's table is filled; else reads the catalog.
  bool Load();
  // Put the text in *text and answer true when the code is known; else "" and false.
  bool GetLongText(std::int32_t code, std::string* text) const;
  bool GetShortText(std::int32_t code, std::string* text) const;
};

// User ID -> user name, from table LxUser.
class CLxUserArray {
 public:
  virtual ~CLxUserArray() = default;

  // Refills the map; an empty table is a success.
  bool Load();
  // The user's name and true, or "" and false.
  bool GetUserName(std::int32_t userId, std::string* name) const;

 private:
  std::map<std::int32_t, std::string> m_oUsers;
};

namespace SystemSalvo {

class CSystemSalvo : public NamedObject::CNamedObject {
 public:
  CSystemSalvo(std::int32_t id, const std::string& name, const std::string& path);

  std::int32_t GetID() const { return m_lID; }
  void GetName(std::string* name) const override { *name = m_tbsName; }
  void SetName(const std::string& name) override { m_tbsName = name; }
  virtual void GetPath(std::string* path) const { *path = m_tbsPath; }

 private:
  std::int32_t m_lID;
  std::string m_tbsName;
  std::string m_tbsPath;
};

}  // namespace SystemSalvo

namespace VirtualLevelGroup {

// A virtual level that stands for its member levels (a member may be a group itself).
class CVirtualLevelGroup {
 public:
  explicit CVirtualLevelGroup(std::int32_t groupId) : m_lID(groupId) {}
  virtual ~CVirtualLevelGroup() = default;

  std::int32_t GetID() const { return m_lID; }
  // A repeated member changes nothing; always true.
  bool AddMember(std::int32_t levelId) {
    m_oMembers.insert(levelId);
    return true;
  }
  const std::set<std::int32_t>& GetMembers() const { return m_oMembers; }

 private:
  std::int32_t m_lID;
  std::set<std::int32_t> m_oMembers;
};

}  // namespace VirtualLevelGroup
