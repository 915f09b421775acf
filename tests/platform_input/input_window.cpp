/*
 * Makes a popup window when constructed, destroys it when destroyed, and in between hands the
 * queued messages to the test that owns it.
 */
#include "input_window.h"

#include <gtest/gtest.h>

namespace input_testing {
namespace {
os::LRESULT Procedure(os::WindowHandle w, uint32_t m, os::WPARAM wp, os::LPARAM lp) {
  return os::DefWindowProc(w, m, wp, lp);
}
}  // namespace

InputWindow::InputWindow() {
  os::WindowClass wc;
  wc.procedure = Procedure;
  wc.className = "InputTest";
  os::RegisterClassEx(wc);
  window_ = os::CreateWindowEx(0, "InputTest", "InputTest", os::WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                               nullptr);
  EXPECT_NE(window_, nullptr);
}

InputWindow::~InputWindow() { os::DestroyWindow(window_); }

std::vector<os::Message> InputWindow::TakeMessages() {
  std::vector<os::Message> messages;
  // The call names no window; the loop ends when PeekMessage finds nothing more, and an empty
  // queue gives an empty vector.
  os::Message m;
  while (os::PeekMessage(m, true)) messages.push_back(m);
  return messages;
}

}  // namespace input_testing
