#include "update/update_commands.h"

namespace drive::update {

std::vector<desktop::CommandRow> update_command_rows(const std::shared_ptr<Updater>& updater) {
  using desktop::Reply;
  using desktop::Runs;
  return {
      {"update_status", Runs::Main, [updater](const json::Json&) { return Reply::resolve(json::Json(updater->status())); }},
      {"update_check", Runs::Main,
       [updater](const json::Json&) {
         updater->check_soon();
         return Reply::resolve(nullptr);
       }},
      {"update_install", Runs::Main,
       [updater](const json::Json&) {
         updater->install_now();
         return Reply::resolve(nullptr);
       }},
      {"update_set_channel", Runs::Main,
       [updater](const json::Json& args) {
         auto channel = desktop::argument<desktop::Channel>(args, "update_set_channel", "channel", true);
         if (channel.rejection) return Reply::reject(*channel.rejection);
         updater->set_channel(*channel.value);
         return Reply::resolve(nullptr);
       }},
  };
}

}  // namespace drive::update
