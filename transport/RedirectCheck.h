#pragma once
#include <cstdint>
#include <string>

#include "settings/ServiceHost.h"

// Whether the connection may follow a redirect of a post. 301, 302 and 303
// are followed as a GET without the form; 307 and 308 send the form again, so
// they are followed only to the service's own origin. A target that is not
// http or https, or that leaves HTTPS for plain HTTP (the registration cookie
// would cross the network in the clear), is never followed.
//
// from: the address that answered; location: its Location header, maybe
// relative. Answers 0 to follow, else the network error code that refuses it.
std::uint32_t RedirectRefusal(long status, const std::string& from, const std::string& location,
                              const TServiceAddress& service);
