/*
 * Fills the registry with the factories of the panel models, so that a panel's start-up can later
 * create the right object from a model tag alone. Some factories are given here as a lambda, the
 * others are added by the model's own register function.
 */
#include "PanelModelList.h"

#include "Lx4701.h"
#include "Lx4702Panel.h"
#include "Lx4703.h"
#include "Lx4704Panel.h"
#include "Lx4705.h"
#include "Lx4706Panel.h"
#include "Lx4707.h"
#include "Lx4709.h"
#include "Lx4742.h"
#include "Lx4746.h"
#include "Lx4747.h"
#include "Lx4748.h"
#include "Lx4749.h"
#include "Lx4754.h"
#include "Lx4760.h"
#include "Lx4740.h"
#include "Lx4741.h"
#include "Lx4708.h"
#include "TBPanelModels.h"

namespace lx::panel {

void RegisterPanelModels(PanelModelRegistry& models) {
  CLx4701::Register(models);
  // The factory makes a new object at each call, so two panels of the same model share none.
  models.Register("4702", [] { return std::make_unique<CLx4702>(); });
  RegisterLx4703(models);
  RegisterLx4704(models);
  RegisterLx4705(models);
  RegisterLx4706(models);
  models.Register("4707", [] { return std::make_unique<CLx4707>(); });
  RegisterLx4709(models);
  RegisterLx4749(models);
  RegisterLx4754(models);
  RegisterLx4760(models);
  RegisterLx4740(models);
  RegisterLx4741(models);
  CLx4708::Register(models);
  CLx4742::Register(models);
  RegisterLx4746(models);
  RegisterLx4747(models);
  RegisterLx4748(models);
  RegisterTBPanels(models);
}

}  // namespace lx::panel
