#pragma once
#include <cstdint>
#include <functional>
#include <string>

// The only code that talks to the network: one HTTP POST to the posting
// service at a time, blocking, on the worker thread. A root handle (agent and
// proxy choice) and its connection stay open between requests and are made
// anew only when the configuration's proxy mode or proxy text changed.

// Status callback: Stop comes in false; set it true to make the layer stop.
using TInetStatusEvent = std::function<void(const std::string& text, bool& stop)>;
// Progress callback, same rule for Stop.
using TInetProgressEvent = std::function<void(std::int32_t done, std::int32_t total, bool& stop)>;
// Asked while a transfer blocks (sending, waiting for the answer or for more of
// it), so that a stop need not wait for the network; true stops.
using TInetStopCheck = std::function<bool()>;

extern std::string InetUserAgent;  // "Inet wrapper" until the composer sets its own
extern TInetStatusEvent InetStatusHandler;
extern TInetProgressEvent InetProgressHandler;
extern TInetStopCheck InetStopCheck;

// A user waits for a connect up to ConnectSeconds. A connection over which
// not one byte moves for StallSeconds (sending, or the service thinking, or
// the answer stalling) is taken for dead. Either ends as "The request has
// timed out". The whole answer of a send must have come within SendSeconds,
// of a preview within PreviewSeconds, however slowly it trickles.
struct TInetTimeouts {
  long ConnectSeconds = 30;
  long StallSeconds = 120;
  long SendSeconds = 120;
  long PreviewSeconds = 30;
};
extern TInetTimeouts InetTimeouts;

// The send buffer of each new connection in bytes; 0 leaves it to the system,
// which on loopback takes a whole post at once. Tests make it small so that an
// upload is still under way when they stop it.
extern int InetSendBufferBytes;

// Opens the root handle and the connection unless open with the current proxy
// choice. Raises on failure; a stop raises EAbort.
void InetConnect();
// Request: the object path and the form body joined by the first "?". Returns
// once the answer's headers have arrived, leaving the request open.
void InetPost(const std::string& request);
// A GET of the object path with its query, as InetPost otherwise.
void InetGet(const std::string& object);
// The open request's HTTP status and Content-Type, once its headers are in.
long InetAnswerStatus();
std::string InetAnswerType();
// The whole answer into text, read in pieces of at most 4096 bytes; false when
// the progress callback said stop (text then holds what was read).
bool InetRead(std::string& text);
void InetCloseRequest();
// Closes the request, the connection and the root handle.
void InetClose();
// The service's word on the post in the answer's head (Corvalen-Outcome,
// Corvalen-Message-ID; empty when absent or not of their form). Those of the
// open request, once InetPost has returned.
struct TInetAnswerHead {
  std::string Outcome;
  std::string MessageId;
  bool operator==(const TInetAnswerHead&) const = default;
};
TInetAnswerHead InetAnswerHead();

// Whether the cookie jar holds an unexpired cookie of that name for url.
bool InetCookieExists(const std::string& url, const std::string& cookieName);
