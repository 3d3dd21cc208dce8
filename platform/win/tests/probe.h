// A headless window that records every message it gets.
#pragma once

#include "platform/win/window.h"

#include <QThread>

#include <vector>

namespace orv::win::test {

struct Delivery {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool onUiThread;
};

class Probe : public Window {
 public:
  explicit Probe(std::vector<Delivery>* log = nullptr) : log_(log ? log : &own_) {}
  ~Probe() override { destroy(); }

  LRESULT defaultHandler(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (handle() != 0) id_ = handle();
    log_->push_back({handle(), message, wParam, lParam, isUiThread()});
    return Window::defaultHandler(message, wParam, lParam);
  }

  const std::vector<Delivery>& log() const { return *log_; }
  std::vector<Delivery> received(UINT message) const {
    std::vector<Delivery> out;
    for (const Delivery& d : *log_)
      if (d.message == message && d.hwnd == id_) out.push_back(d);
    return out;
  }

 private:
  HWND id_ = 0;  // the handle this probe had, kept after destruction
  std::vector<Delivery> own_;
  std::vector<Delivery>* log_;
};

}  // namespace orv::win::test
