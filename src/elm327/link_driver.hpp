#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "serial/link.hpp"

namespace zelk::elm327 {

// What the driver says is plugged into a port.
enum class LinkKind { Automatic, Interface, Elm327 };

// "automatic", "interface", "elm327"; nothing for any other text.
std::optional<LinkKind> parse_link_kind(std::string_view text);

// How long the interface has to say hello before the port is tried as an ELM327. It sends its
// hello within a few milliseconds of PING; nothing but the interface's own commands reaches the
// port before this has passed.
inline constexpr int kHelloWaitMs = 1500;

// Told, on the link's thread, that a port chosen as the interface shows an ELM327 instead.
using AdapterSeen = std::function<void()>;

// The driver of a link to `path`: the interface's reader loop, the ELM327 adapter layer, or
// (Automatic) the interface when its hello comes within kHelloWaitMs, else the adapter layer.
// As the interface, what arrives before its hello is watched for an ELM327 (`adapter_seen`).
serial::PortDriver port_driver(LinkKind kind, std::string path, AdapterSeen adapter_seen = {});

}  // namespace zelk::elm327
