#include "net/network_defaults.h"

#include <mutex>
#include <utility>

namespace bv {
namespace {

std::mutex& DefaultsMutex() {
  static std::mutex mutex;
  return mutex;
}

NetworkDefaults& Defaults() {
  static NetworkDefaults defaults;
  return defaults;
}

}  // namespace

void SetNetworkDefaults(NetworkDefaults defaults) {
  std::lock_guard lock(DefaultsMutex());
  Defaults() = std::move(defaults);
}

NetworkDefaults CurrentNetworkDefaults() {
  std::lock_guard lock(DefaultsMutex());
  return Defaults();
}

}  // namespace bv
