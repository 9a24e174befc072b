/*
 * Holds the single process-wide settings object and picks the host address from its network
 * settings, either by IP address or by name.
 */
#include "settings/process_settings.h"

#include "link/host_address.h"

namespace veltra::settings {

ProcessSettings& Process() {
  static ProcessSettings settings;
  return settings;
}

void ChooseHostAddress() {
  const NetworkSettings& network = Process().network;
  if (network.ETH_BYIP) {
    // The configured IP is converted to network byte order before use; otherwise ETH_NAME is
    // resolved.
    link::SetHostAddressFromIp(link::HostToNetworkOrder(network.ETH_IP));
  } else {
    link::SetHostAddressFromName(network.ETH_NAME);
  }
}

}  // namespace veltra::settings
