/*
 * Joins two answers of the router server, the routers it holds and the ids of the active ones,
 * into one list matched by id. DescribeRouter fills in what a router tells of itself, and
 * AskRouterServer adds whether it is active. The result is all or nothing: one failed call or one
 * silent router gives nullopt, so a caller never sees a partial list.
 */
#include "RouterActivity.h"

#include <algorithm>

#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"

namespace lx::run {

namespace {

// The id and the object status are required, and without either the router counts as not
// answering; the configuration is optional and only costs the name. `active` stays false here,
// since only the caller has the list of active ids.
std::optional<RouterActivity> DescribeRouter(const ComPtr<ILxComponent3Itf>& component) {
  ComPtr<ILxRtr4Itf> router;
  if (!component || FAILED(component->QueryInterface(ILxRtr4Itf::kIid, router.PutVoid())) || !router) {
    return std::nullopt;
  }
  RouterActivity activity;
  LxStatus status = sLxFailed;
  if (FAILED(router->GetRtrID(&activity.id, &status)) || status != sLxSuccess) return std::nullopt;
  LxRtrCfgInfo2 config{};
  LxBoolean primary = lxbFalse;
  // A router with ID 7 whose configuration fails, or holds an empty name, is called "ID 7".
  const bool named = SUCCEEDED(router->GetRtrCfgInfo(&config, &primary, &status)) && status == sLxSuccess &&
                     !config.tbsRtrName.empty();
  activity.name = named ? config.tbsRtrName : "ID " + std::to_string(activity.id);
  LxRtrObjStatus state{};
  if (FAILED(router->GetRtrObjStatus(&state, &status)) || status != sLxSuccess) return std::nullopt;
  activity.online = state.eIsOnline == lxbTrue;
  return activity;
}

}  // namespace

std::optional<std::vector<RouterActivity>> AskRouterServer() {
  // This has to come before CoCreateInstance, which could otherwise start the server it asks for.
  // When the bus cannot tell, the server is taken as not serving.
  if (!bus::IsProgramServing(kRouterServerProgram).value_or(false)) return std::nullopt;
  ComPtr<ILxRtrServer6Itf> server;
  if (FAILED(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                              server.PutVoid()))) {
    return std::nullopt;
  }
  ComPtr<ILxComponent3Itf> component;
  if (FAILED(server->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid())) || !component) return std::nullopt;
  std::int32_t count = 0;
  std::vector<ComPtr<ILxComponent3Itf>> routers;
  LxStatus status = sLxFailed;
  if (FAILED(component->GetComponentPtrs(&count, &routers, &status)) || status != sLxSuccess) return std::nullopt;
  std::vector<std::int32_t> activeIds;
  if (FAILED(server->GetActiveRtrs(&count, &activeIds, &status)) || status != sLxSuccess) return std::nullopt;

  std::vector<RouterActivity> answer;
  for (const ComPtr<ILxComponent3Itf>& router : routers) {
    std::optional<RouterActivity> activity = DescribeRouter(router);
    if (!activity) return std::nullopt;  // a router that does not answer is not known to take
    // With active ids 3 and 5, router 5 is marked active and router 4 is not.
    activity->active = std::find(activeIds.begin(), activeIds.end(), activity->id) != activeIds.end();
    answer.push_back(std::move(*activity));
  }
  return answer;
}

}  // namespace lx::run
