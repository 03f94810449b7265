#include "drive/core/http_error.h"

namespace drive {

std::string HttpError::to_string() const {
  std::string s = "http " + std::to_string(status) + " " + code;
  if (!detail.empty()) s += ": " + detail;
  return s;
}

}  // namespace drive
