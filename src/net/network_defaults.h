#pragma once
// What every exchange of this process goes with unless its arguments say
// otherwise: the proxy and the most bytes per second one exchange may receive.
// Set by a face once its settings are loaded; read by WebRequest on any thread.

#include <cstdint>
#include <string>

namespace bv {

struct NetworkDefaults {
  // libcurl's proxy string ("socks5://host:1080"); empty: libcurl reads the usual
  // environment variables itself.
  std::string proxy;
  // Bytes per second for one exchange; 0 for no limit.
  std::int64_t maxReceiveRate = 0;
};

void SetNetworkDefaults(NetworkDefaults defaults);
NetworkDefaults CurrentNetworkDefaults();

}  // namespace bv
