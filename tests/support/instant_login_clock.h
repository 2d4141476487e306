#pragma once
// Virtual time for the sign-in flow: every wait passes at once, unless a stop was
// requested, so a three-minute key lifetime runs in milliseconds.

#include <chrono>
#include <stop_token>

#include "login/qr_login.h"

namespace bv::test {

class InstantLoginClock final : public LoginClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now_; }
  bool Wait(std::chrono::milliseconds duration, std::stop_token stop) override {
    now_ += duration;
    return !stop.stop_requested();
  }

 private:
  std::chrono::steady_clock::time_point now_{};
};

}  // namespace bv::test
