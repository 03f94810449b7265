/*
 * Turns an install id into a repeatable delay of 0 to 1799 seconds, and provides a wait that
 * another thread can end early through a flag and a condition variable.
 */
#include "desktop/update/schedule.h"

#include <cstdint>
#include <string>

namespace drive::update {

std::chrono::seconds install_delay(std::string_view install_id) {
  std::string id;
  for (char c : install_id)
    if (c != '-') id += c;
  if (id.size() < 24) return std::chrono::seconds(0);
  // A UTF-8 continuation byte here means the cut falls inside a character.
  if (id.size() > 24 && (static_cast<unsigned char>(id[24]) & 0xC0) == 0x80) return std::chrono::seconds(0);
  std::string_view rest = std::string_view(id).substr(24);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::chrono::seconds(0);
  std::uint64_t value = 0;
  for (char c : rest) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // A value already using its top four bits would lose them in the shift, so it gives no delay,
    // as a non-hex character does. A tail of 00000709 is 1801, which gives 1 second.
    if (digit < 0 || value > (UINT64_MAX >> 4)) return std::chrono::seconds(0);
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return std::chrono::seconds(static_cast<long long>(value % 1800));
}

bool ScheduleWait::wait(Duration d) {
  std::unique_lock lock(mu_);
  const Instant until = deadline_after(*clock_, d);
  while (!stopped_ && clock_->now() < until) clock_->wait_until(cv_, lock, until);
  return !stopped_;
}

void ScheduleWait::stop() {
  {
    // Setting the flag under the lock keeps a waiter from missing it between its test and its
    // sleep.
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  cv_.notify_all();
}

}  // namespace drive::update
