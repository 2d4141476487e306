#include "net/curl_handles.h"

#include <array>
#include <mutex>

namespace bv {
namespace {

class SharedCaches {
 public:
  static CURLSH* Get() {
    static SharedCaches* const caches = new SharedCaches;
    return caches->share_;
  }

 private:
  SharedCaches() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  static std::mutex* MutexFor(curl_lock_data data, void* self) {
    auto& locks = static_cast<SharedCaches*>(self)->locks_;
    const auto index = static_cast<std::size_t>(data);
    return index < locks.size() ? &locks[index] : nullptr;
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    if (std::mutex* mutex = MutexFor(data, self)) mutex->lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    if (std::mutex* mutex = MutexFor(data, self)) mutex->unlock();
  }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CURLSH* share_ = nullptr;
};

}  // namespace

CURLSH* SharedCurlCaches() {
  return SharedCaches::Get();
}

struct EasyLease::ThreadHandle {
  EasyPtr easy;
  bool lent = false;
};

EasyLease::EasyLease(RequestObject* object) {
  if (object != nullptr) {
    easy_ = object->handle().easy.get();
    return;
  }
  thread_local ThreadHandle kept;
  if (!kept.lent) {
    if (!kept.easy) kept.easy.reset(curl_easy_init());
    if (kept.easy) {
      kept.lent = true;
      lentFrom_ = &kept;
      easy_ = kept.easy.get();
      return;
    }
  }
  own_.reset(curl_easy_init());
  easy_ = own_.get();
}

EasyLease::~EasyLease() {
  if (easy_ != nullptr && !own_) curl_easy_reset(easy_);
  if (lentFrom_ != nullptr) lentFrom_->lent = false;
}

}  // namespace bv
