// The local database object seen as a data object: its DoGenericSQL behind ILxData, so that the
// typed readers of CLxDbUtils run the preset mapper's SQL through it.
#pragma once

#include "Interfaces/LXDBLib.h"
#include "Platform/Com/Unknown.h"

class ILxLocalDB6Itf;

ComPtr<ILxData> MakeLocalDbData(ILxLocalDB6Itf* localDb);
