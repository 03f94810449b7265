// A stand-in for the service's office editor: on its own loopback port it
// answers the page's form post on "/editor" with a small page that shows
// the form fields it received and the messages its host page sent it, says
// "Frame_Ready" to its host page when it loads, and sends "Document_Loaded"
// and "UI_Close" from two buttons. Thread-safe; stops on destruction.
#pragma once

#include <cstdint>
#include <memory>

#include "drive/core/result.h"

namespace drive::fake {

class OfficeEditor {
 public:
  static Result<std::unique_ptr<OfficeEditor>> start(std::uint16_t port);
  ~OfficeEditor();
  OfficeEditor(const OfficeEditor&) = delete;
  OfficeEditor& operator=(const OfficeEditor&) = delete;

 private:
  struct Impl;
  explicit OfficeEditor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace drive::fake
