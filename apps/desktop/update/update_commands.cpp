/*
 * Maps the frontend's update commands to calls on a shared updater. The rows run on the main
 * thread and answer at once: a check or install replies with null, and its progress is seen
 * through the status command.
 */
#include "desktop/update/update_commands.h"

namespace drive::update {

const desktop::CommandRows<std::shared_ptr<Updater>>& update_command_rows() {
  using desktop::Args;
  using desktop::Reply;
  using desktop::Runs;
  using Context = std::shared_ptr<Updater>;
  static const desktop::CommandRows<Context> rows = {
      {"update_status", Runs::Main,
       [](const Context& updater, Args&) { return Reply::resolve(json::Json(updater->status())); }},
      {"update_check", Runs::Main,
       [](const Context& updater, Args&) {
         updater->check_soon();
         return Reply::resolve(nullptr);
       }},
      {"update_install", Runs::Main,
       [](const Context& updater, Args&) {
         updater->install_now();
         return Reply::resolve(nullptr);
       }},
      {"update_set_channel", Runs::Main,
       [](const Context& updater, Args& a) {
         // A missing or unreadable channel marks the arguments as failed, so the test must come
         // before the value is dereferenced.
         auto channel = a.need<desktop::Channel>("channel");
         if (a.failed()) return a.rejection();
         updater->set_channel(*channel);
         return Reply::resolve(nullptr);
       }},
  };
  return rows;
}

}  // namespace drive::update
