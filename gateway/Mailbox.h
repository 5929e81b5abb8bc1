#pragma once
#include <string>
#include <string_view>

// A sender as typed in the form, read as one RFC 5322 mailbox:
//   addr@example.org
//   addr@example.org (comment)
//   Display Name <addr@example.org> (optional comment)
// with the display name quoted or plain.
struct TMailbox {
  std::string Name;     // unquoted; empty when none was given
  std::string Address;  // the addr-spec, ASCII
  std::string Comment;  // without its parentheses; empty when none
  bool HasComment = false;
};

// Throws EBadRequest(400) saying why when the text is not one mailbox.
TMailbox ParseMailbox(std::string_view typed);

// "From: ...\r\n": a name that is not plain ASCII words goes as encoded words
// or, in ASCII, as a quoted string; a comment's 8-bit text as encoded words
// inside its parentheses.
std::string FromField(const TMailbox& box);
