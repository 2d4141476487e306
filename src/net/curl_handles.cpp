#include "curl_handles.h"

#include <array>
#include <mutex>
#include <vector>

namespace bv {
namespace {

// Idle handles the pool keeps: eight transfer slots, the job's own requests and a
// lookup, with room to spare. More are cleaned up (with their connections) when
// given back.
constexpr std::size_t kMostIdleHandles = 16;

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
    // Never the connection cache: see SharedCurlCaches.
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

// Easy handles not in use, the most recently given back on top (its connections
// are the likeliest to be alive). Never destroyed, like the share.
class HandlePool {
 public:
  static HandlePool& Get() {
    static HandlePool* const pool = new HandlePool;
    return *pool;
  }

  EasyPtr Take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        EasyPtr easy = std::move(idle_.back());
        idle_.pop_back();
        return easy;
      }
    }
    return EasyPtr(curl_easy_init());
  }

  void GiveBack(EasyPtr easy) {
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < kMostIdleHandles) {
        try {
          idle_.push_back(std::move(easy));
          return;
        } catch (...) {
          // Out of memory: the handle is cleaned up instead.
        }
      }
    }
    // Cleaning up closes the handle's connections; no other call waits for that.
    easy.reset();
  }

 private:
  std::mutex mutex_;
  std::vector<EasyPtr> idle_;
};

}  // namespace

CURLSH* SharedCurlCaches() {
  return SharedCaches::Get();
}

EasyLease::EasyLease(RequestObject* object) {
  if (object != nullptr) {
    easy_ = object->handle().easy.get();
    return;
  }
  pooled_ = HandlePool::Get().Take();
  easy_ = pooled_.get();
}

EasyLease::~EasyLease() {
  if (easy_ != nullptr) curl_easy_reset(easy_);
  if (pooled_) HandlePool::Get().GiveBack(std::move(pooled_));
}

}  // namespace bv
