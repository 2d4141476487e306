#pragma once
// The libcurl handles behind SendHttpRequest: the process-wide share handle and the
// easy handle each call works with. Internal to the net module.

#include <curl/curl.h>

#include <memory>

#include "net/http_exchange.h"

namespace bv {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;

struct RequestObject::Handle {
  EasyPtr easy;
};

// The process-wide caches every easy handle joins: DNS answers and TLS sessions
// only; made (with libcurl's global initialisation) on first use. Connections stay
// with the easy handle that opened them: libcurl does not support a connection
// cache shared by transfers that run on several threads at once. Null when libcurl
// could not make it. Never destroyed: download threads run detached and may still
// be inside a transfer when the process ends.
CURLSH* SharedCurlCaches();

// The easy handle one call works with: the caller's RequestObject's, else an idle
// handle from the process-wide pool, else a new one. Creating and tearing down a
// handle costs more than the rest of a short request's own work, and a stream is
// fetched in many ranges, from a thread per transfer slot that lives for one
// stream only: a handle given back to the pool keeps its kept-alive connections,
// so the next call (on this thread or the next slot's) reuses them. A handle is
// used by one call at a time, whichever thread makes it; a call made from inside
// a callback of another call gets a handle of its own.
//
// Given back reset to libcurl's defaults, so nothing of one call (headers, method,
// body, credentials, proxy, hooks pointing into the call) reaches the next; a reset
// keeps the handle's connections, and the DNS and TLS caches live in the share. No
// cookie engine is ever switched on, so no cookie is kept either. Declare the lease
// before anything its handle is given pointers to.
class EasyLease {
 public:
  explicit EasyLease(RequestObject* object);
  ~EasyLease();
  EasyLease(const EasyLease&) = delete;
  EasyLease& operator=(const EasyLease&) = delete;

  CURL* get() const { return easy_; }  // null when no handle could be made

 private:
  CURL* easy_ = nullptr;
  EasyPtr pooled_;  // taken from the pool (or made for it); goes back there
};

}  // namespace bv
