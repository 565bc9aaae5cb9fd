/*
 * Turns dial-up connection-state values and result codes into English texts. The DialUp members
 * forward to two free functions, so every backend shares the same wording. dialStateText names the
 * known progress states and passes any other value of 600 or more to dialErrorText. Any remaining
 * value is printed as a numbered dialling state. dialErrorText names the known codes and prints
 * any other as a numbered error.
 */
#include "platform/dialup.h"

namespace zavik::platform {

std::string DialUp::stateText(int state) const { return dialStateText(state); }

std::string DialUp::errorText(int code) const { return dialErrorText(code); }

std::string dialStateText(int state) {
  switch (state) {
    case kDialOpenPort: return "Opening port";
    case 1: return "Port opened";
    case kDialConnectDevice: return "Connecting device";
    case 3: return "Device connected";
    case 4: return "All devices connected";
    case kDialAuthenticate: return "Authenticating";
    case kDialAuthenticated: return "Authenticated";
    // 8192 and 8193 lie above 600, so the switch must run before the error-code test; otherwise
    // both would be read as dial-up errors.
    case kDialConnected: return "Connected/Online";
    case kDialDisconnected: return "Disconnected";
    default: break;
  }
  // A dial that ended holds its error code in place of a state.
  if (state >= 600) return dialErrorText(state);
  // Example: state 12 gives "Dialling (state 12)".
  return "Dialling (state " + std::to_string(state) + ")";
}

std::string dialErrorText(int code) {
  switch (code) {
    case 0: return "The operation succeeded.";
    case kDialInvalidHandle: return "The connection handle is not valid.";
    case kDialInvalidName: return "The entry name is not valid.";
    case kDialAlreadyExists: return "An entry with this name already exists.";
    case kDialWaitTimedOut: return "The connection did not close within the wait.";
    case 602: return "The port is already open.";
    case 619: return "The connection to the remote computer could not be established.";
    case kDialEntryNotFound: return "The phonebook entry cannot be found.";
    case 633: return "The device is already in use or is not configured.";
    case 650: return "The remote access server is not responding.";
    case kDialAuthenticationFailed: return "Access denied: the user name or password is not valid on this domain.";
    case 720: return "No PPP control protocol could be negotiated.";
    case 789: return "The L2TP connection failed: the security layer could not negotiate with the remote computer.";
    case 800: return "The VPN connection could not be established: the server may be unreachable.";
    // Example: code 742 gives "Dial-up error 742.".
    default: return "Dial-up error " + std::to_string(code) + ".";
  }
}

}  // namespace zavik::platform
