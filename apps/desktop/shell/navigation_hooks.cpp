/*
 * Decides for each navigation of the web view whether it loads, is opened outside, becomes a
 * download or is dropped. decide sorts WebKit's requests by type and hands those that need a
 * ruling to apply, which turns the context's decision into an Outcome. Navigations are looked at
 * twice: when requested, by a test loose enough for frames, and when the main frame's response
 * arrives, by the main-frame rules.
 */
#include "shell/navigation_hooks.h"

#include "desktop/context/navigation.h"
#include "desktop/context/opener.h"
#include "desktop/context/origin.h"

namespace drive::shell {

namespace {

// The context is held by pointer, so it must outlive the view; the opener scope is a member and
// goes with this record.
struct Hooks {
  const context::AppContext* context;
  context::PluginScope opener;
};

enum class Outcome { Go, Stop, Download };

// Applies a decision for `target`.
Outcome apply(const Hooks& hooks, const std::string& target, context::NavigationKind kind) {
  // Opening a target has its effect right here, so apply should run once for each request that is
  // to be opened.
  switch (context::decide_navigation(target, kind, hooks.context->asset_origin, hooks.opener)) {
    case context::NavigationDecision::Load:
      return Outcome::Go;
    case context::NavigationDecision::Open:
      (void)context::open_url(json::Json{{"url", target}}, hooks.opener);
      return Outcome::Stop;
    case context::NavigationDecision::Drop:
      return Outcome::Stop;
    case context::NavigationDecision::Download:
      return Outcome::Download;
  }
  // Reached only for a value outside the cases above, which then loads nothing.
  return Outcome::Stop;
}

// Targets a frame may load under the policy, or an empty document.
bool frame_target(const Hooks& hooks, const std::string& target) {
  if (target == "about:blank" || target == "about:srcdoc") return true;
  const std::string origin = context::origin_of(target);
  const context::Addresses& a = hooks.context->addresses;
  // A target without an origin must not match, even if one of the configured addresses were empty
  // too.
  return !origin.empty() && (origin == hooks.context->asset_origin || origin == a.editor || origin == a.gateway);
}

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  const auto* hooks = static_cast<Hooks*>(data);
  Outcome go = Outcome::Go;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string target = request_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Called for its effect of opening the target elsewhere. The outcome is dropped because a
      // new window is refused whatever the decision.
      apply(*hooks, target, context::NavigationKind::NewWindow);
      go = Outcome::Stop;
    } else if (!frame_target(*hooks, target)) {
      // The action is not asked which frame it is for. An editor or gateway address passes
      // frame_target even in the main frame, and is then judged by the main-frame rules once its
      // response arrives.
      go = apply(*hooks, target, context::NavigationKind::MainFrame);
    }
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Responses for inner frames and other resources are left to WebKit, as their targets were
    // checked when requested.
    if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
      go = apply(*hooks, request_uri(webkit_response_policy_decision_get_request(response)),
                 context::NavigationKind::MainFrame);
    }
  } else {
    return FALSE;
  }
  // FALSE leaves the decision to WebKit's default, which goes on with the load. TRUE says it was
  // settled here, so one of the calls below must come first.
  if (go == Outcome::Go) return FALSE;
  if (go == Outcome::Download) {
    webkit_policy_decision_download(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace

void connect_navigation_hooks(WebKitWebView* view, const context::AppContext& context) {
  auto* hooks = new Hooks{&context, context.capabilities.scope("opener", {})};
  // The record is freed with the signal connection, at the latest when the view is destroyed.
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(decide), hooks,
                        [](gpointer data, GClosure*) { delete static_cast<Hooks*>(data); }, GConnectFlags{});
  // A new-window request that got past the policy hook still makes no view.
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
}

}  // namespace drive::shell
