#pragma once
// The libcurl handles behind WebRequest: the process-wide share handle and the
// easy handle each call works with. Internal to the net module.

#include <curl/curl.h>

#include <memory>

#include "net/web_request.h"

namespace bv {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;

struct RequestObject::Handle {
  EasyPtr easy;
};

// The process-wide caches every easy handle joins: connections (so a second request
// to a host reuses the kept-alive connection), DNS answers and TLS sessions; made
// (with libcurl's global initialisation) on first use. Null when libcurl could not
// make it. Never destroyed: download threads run detached and may still be inside a
// transfer when the process ends.
CURLSH* SharedCurlCaches();

// The easy handle one call works with: the caller's RequestObject's, else the
// calling thread's kept handle, else (a call made from inside a callback of another
// call on the same thread) one of its own. Creating and tearing down a handle costs
// more than the rest of a short request's own work, and a stream is fetched in many
// ranges from one thread per transfer slot; each thread's handle is released when
// the thread ends.
//
// Given back reset to libcurl's defaults, so nothing of one call (headers, method,
// body, credentials, proxy, hooks pointing into the call) reaches the next; what
// libcurl keeps across a reset (connections, DNS and TLS caches) lives in the shared
// caches anyway. No cookie engine is ever switched on, so no cookie is kept either.
// Declare the lease before anything its handle is given pointers to.
class EasyLease {
 public:
  explicit EasyLease(RequestObject* object);
  ~EasyLease();
  EasyLease(const EasyLease&) = delete;
  EasyLease& operator=(const EasyLease&) = delete;

  CURL* get() const { return easy_; }  // null when no handle could be made

 private:
  struct ThreadHandle;

  CURL* easy_ = nullptr;
  ThreadHandle* lentFrom_ = nullptr;
  EasyPtr own_;
};

}  // namespace bv
