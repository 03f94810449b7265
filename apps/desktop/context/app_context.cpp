/*
 * Gathers the build settings, assets and capability table into one AppContext, whose serve and
 * check then pass its asset_origin on with the call.
 */
#include "desktop/context/app_context.h"

// Build settings (CMake cache variables of the context area).
#ifndef ULO_API_ORIGIN
#error "ULO_API_ORIGIN is set by the build"
#endif

namespace drive::context {

namespace {

// An origin carries no trailing slash: "x//" becomes "x".
std::string origin_setting(std::string value) {
  while (value.ends_with('/')) value.pop_back();
  return value;
}

}  // namespace

// assets is kept by pointer, so it must outlive the returned context.
AppContext build_context(const AssetTable& assets) {
  AppContext ctx;
  ctx.window.developer_extras = ULO_DEVELOPER_EXTRAS != 0;
  ctx.asset_scheme = "ulo-app";
  ctx.asset_origin = ctx.asset_scheme + "://localhost";
  ctx.addresses = Addresses{origin_setting(ULO_API_ORIGIN), origin_setting(ULO_GATEWAY_ORIGIN),
                            origin_setting(ULO_EDITOR_ORIGIN)};
  // Built from the trimmed addresses, so they must be set first.
  ctx.policy = policy_text(ctx.addresses);
  ctx.deep_link_schemes = {"ulo-drive"};
  ctx.updater_pubkey = DRIVE_UPDATE_PUBLIC_KEY;
  ctx.icon = &window_icon();
  ctx.assets = &assets;
  ctx.capabilities = CapabilityTable::standard();
  return ctx;
}

Served AppContext::serve(std::string_view path) const {
  // Qualified, because the member serve hides the free function.
  return context::serve(*assets, policy, asset_origin, path);
}

Checked AppContext::check(const Call& call) const { return capabilities.check(call, asset_origin); }

std::filesystem::path AppContext::web_storage_dir(const std::filesystem::path& user_data_dir) const {
  return user_data_dir / identity.identifier;
}

}  // namespace drive::context
