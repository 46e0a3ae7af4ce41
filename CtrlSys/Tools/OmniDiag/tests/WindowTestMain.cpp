// The window tests run in a Qt application: on the offscreen platform, or, built with
// LX_REAL_DISPLAY, in a real X display (xvfb-run when there is none), with a registry of their
// own.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"

#ifdef LX_REAL_DISPLAY
#include "widgets/RealDisplay.h"
#endif

int main(int argc, char** argv) {
#ifdef LX_REAL_DISPLAY
  if (!kc5300::testing::UseRealDisplay(argc, argv)) return 1;
#else
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  // The status messages view opens COM1 by itself: in the tests a device that is not there,
  // never the machine's own serial port.
  lx::testing::TempRegistry registry;
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
      .WriteString("COM1", (registry.Dir() / "no-com1").string());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
