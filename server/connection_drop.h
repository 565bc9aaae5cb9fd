#pragma once
// Closing a client connection from inside a request handler, without any
// reply: the HTTP library does not expose the socket, so it is found by its
// two endpoints among the process's open descriptors (Linux /proc).
#include <string>

namespace zavik::server {

// Shuts down the server-side socket of the connection between the local
// port and the remote address/port. False when no such socket was found.
bool dropConnection(int localPort, const std::string& remoteAddress, int remotePort);

}  // namespace zavik::server
