// Interfaces and classes shared by the COM tests and their plug-in.
#pragma once

#include "Platform/Com/Unknown.h"

struct ITestValue : IUnknown {
  static constexpr IID kIid = lx::Guid("{5A1C0C52-3E0B-4C8E-9F37-3F0AF3B0A001}");
  using Base = IUnknown;
  virtual HRESULT GetValue(long* value) = 0;
};

struct ITestValue2 : ITestValue {
  static constexpr IID kIid = lx::Guid("{5A1C0C52-3E0B-4C8E-9F37-3F0AF3B0A002}");
  using Base = ITestValue;
  virtual HRESULT SetValue(long value) = 0;
};

struct ITestOther : IUnknown {
  static constexpr IID kIid = lx::Guid("{5A1C0C52-3E0B-4C8E-9F37-3F0AF3B0A003}");
  using Base = IUnknown;
  virtual HRESULT Ping() = 0;
};

inline constexpr CLSID kClsidLinked = lx::Guid("{5A1C0C52-3E0B-4C8E-9F37-3F0AF3B0B001}");
inline constexpr CLSID kClsidPlugin = lx::Guid("{5A1C0C52-3E0B-4C8E-9F37-3F0AF3B0B002}");
// What the plug-in's object answers from GetValue, so a test can tell it from a linked object.
inline constexpr long kPluginValue = 4000;
