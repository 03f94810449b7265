/*
 * Turns sync statuses, update readiness and service notices into desktop notifications. Statuses
 * and updates go through `watch_`, which decides what is new, then through `show`, which applies
 * the switches and fills the texts; service notices go through `notices_` instead, and both paths
 * end in `send`. The source, the watch, the texts and the notices each have their own mutex, and
 * none of them is held while the switches source or the notifier runs. Until `attach` has supplied
 * a source, nothing is sent.
 */
#include "desktop/alerts/alerts.h"

namespace drive::alerts {
namespace {

bool switched_on(const folders::Switches& s, Alert::Kind kind) {
  switch (kind) {
    case Alert::Kind::Conflict: return s.conflicts;
    case Alert::Kind::Errors: return s.errors;
    case Alert::Kind::Quota: return s.quota;
    case Alert::Kind::Update: return s.updates;
  }
  return false;
}

}  // namespace

Alerts::Alerts(std::shared_ptr<sync::AppHandle> app, std::shared_ptr<Notifier> sender)
    : app_(std::move(app)), sender_(std::move(sender)) {}

void Alerts::attach(SwitchesSource switches) {
  std::lock_guard lock(source_mutex_);
  source_ = std::move(switches);
}

void Alerts::set_texts(std::map<std::string, std::string> texts) {
  std::lock_guard lock(texts_mutex_);
  texts_ = std::move(texts);
}

std::optional<folders::Switches> Alerts::switches() const {
  SwitchesSource source;
  {
    std::lock_guard lock(source_mutex_);
    source = source_;
  }
  if (!source) return std::nullopt;
  return source();
}

bool Alerts::send(const std::string& title, const std::string& body) {
  if (sender_->show(title, body)) return true;
  (void)app_->emit("native-warning", "notification.show");
  return false;
}

void Alerts::on_status(const sync::SyncStatus& status) {
  std::vector<Alert> alerts;
  {
    // The watch has already moved its baseline when `show` runs, so an alert dropped there by a
    // switch or a missing text does not come back with the next status.
    std::lock_guard lock(watch_mutex_);
    alerts = watch_.observe(status);
  }
  show(alerts);
}

void Alerts::on_update(const std::optional<std::string>& ready_version) {
  std::optional<Alert> alert;
  {
    std::lock_guard lock(watch_mutex_);
    alert = watch_.update_ready(ready_version);
  }
  if (alert) show({*alert});
}

void Alerts::show(const std::vector<Alert>& alerts) {
  if (alerts.empty()) return;
  auto on = switches();
  if (!on) return;
  std::map<std::string, std::string> texts;
  {
    std::lock_guard lock(texts_mutex_);
    texts = texts_;
  }
  for (const auto& alert : alerts) {
    if (!switched_on(*on, alert.kind)) continue;
    auto text = alert.text(texts);
    if (!text) continue;
    send(text->first, text->second);
  }
}

bool Alerts::show_notice(const std::string& id, const std::string& title, const std::string& body) {
  auto on = switches();
  if (!on) return false;
  std::optional<std::pair<std::string, std::string>> accepted;
  {
    std::lock_guard lock(notices_mutex_);
    accepted = notices_.accept(*on, id, title, body);
  }
  // The id was recorded by `accept`, so a notice whose send fails is refused if it is offered
  // again under the same id.
  return accepted && send(accepted->first, accepted->second);
}

}  // namespace drive::alerts
