#pragma once
// What every exchange of this process goes with unless its arguments say
// otherwise: the proxy and the most bytes per second the process may receive.
// Set by a face once its settings are loaded; read by SendHttpRequest on any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace bv {

struct NetworkDefaults {
  // libcurl's proxy string ("socks5://host:1080"); empty: libcurl reads the usual
  // environment variables itself.
  std::string proxy;
  // Bytes per second over every exchange of the process; 0 for no limit.
  std::int64_t maxReceiveRate = 0;
};

void SetNetworkDefaults(NetworkDefaults defaults);
NetworkDefaults CurrentNetworkDefaults();

// Holds the calling exchange back until `bytes` more fit the rate limit, counted
// over every exchange of the process (a tenth of a second's worth may come at
// once). libcurl's own per-transfer limit lets a whole 1 MiB range through
// unchecked on a fast line, so the bytes are paced here, where they arrive. False
// when `aborted` said so while waiting.
bool PaceReceivedBytes(std::size_t bytes, const std::function<bool()>* aborted);

}  // namespace bv
