#pragma once
#include <string_view>

// The grammar of a bare mail address, as RFC 5322 writes it without its
// obsolete forms: a dot-atom or a quoted string, "@", a dot-atom or a domain
// literal.
// The composer warns with it before a send; the gateway refuses with it.

// A character an atom may hold.
bool IsAtext(char c);
// Atoms joined by single dots.
bool IsDotAtom(std::string_view s);

// What is wrong with a bare address (no name, brackets or comment), if anything.
enum class TAddressFault { None, NoAt, LocalPart, Domain };
TAddressFault MailAddressFault(std::string_view address);

inline bool IsValidMailAddress(std::string_view address) { return MailAddressFault(address) == TAddressFault::None; }
