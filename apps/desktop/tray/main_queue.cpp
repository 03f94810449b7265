/*
 * Carries tasks from any thread to the GLib main loop and runs them in the order pushed. One idle
 * source serves all tasks pushed before it drains.
 */
#include "desktop/tray/main_queue.h"

#include <glib.h>

namespace drive::tray {

void MainQueue::push(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (scheduled_) return;
  scheduled_ = true;
  // The source holds its own share, so the queue lives until the drain is over.
  auto* self = new std::shared_ptr<MainQueue>(shared_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<MainQueue>*>(data))->drain();
        return G_SOURCE_REMOVE;
      },
      self, [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
}

void MainQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    scheduled_ = false;
  }
  // Runs without the lock, so a task may push another; that one waits for the next batch.
  for (auto& task : batch) task();
}

}  // namespace drive::tray
