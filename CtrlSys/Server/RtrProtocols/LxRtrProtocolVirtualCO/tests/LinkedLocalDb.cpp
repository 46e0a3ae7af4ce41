// The local database object's class linked into the test program, as the router server holds
// it. Apart from the tests that include the preset mapper: both headers name a port direction.
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Com/Activation.h"

LX_LINKED_CLASS(CLxLocalDB, CLSID_LxLocalDB, "LxLocalDBObj.LxLocalDB.1");
