#pragma once
#include <string>
#include <string_view>
#include <vector>

// A sender as typed in the form, read as one RFC 5322 mailbox:
//   addr@example.org
//   addr@example.org (comment)
//   Display Name <addr@example.org> (optional comment)
// with the display name quoted or plain.
struct TMailbox {
  std::string Name;     // unquoted; empty when none was given
  std::string Address;  // the bare address (local@domain), ASCII
  std::string Comment;  // without its parentheses; empty when none
  bool HasComment = false;
  bool QuotedName = false;  // typed in quotes, so it goes out in quotes when it can
};

// Throws EBadRequest(400) saying why when the text is not one mailbox; what
// names the field for the page ("The sender (From)").
TMailbox ParseMailbox(std::string_view what, std::string_view typed);

// Mailboxes separated by commas (Reply-To); a comma inside quotes or a
// comment belongs to its mailbox. Throws as ParseMailbox does.
std::vector<TMailbox> ParseMailboxList(std::string_view what, std::string_view typed);

// True when text is an address alone (user@example.org), without name or comment.
bool IsBareAddress(std::string_view text);

// "Name: ...\r\n" for a field that holds mailboxes (From, Reply-To): a name
// that is not plain ASCII words goes as encoded words or, in ASCII, as a
// quoted string; a comment's 8-bit text as encoded words inside its parentheses.
std::string MailboxListField(std::string_view name, const std::vector<TMailbox>& boxes);
inline std::string MailboxField(std::string_view name, const TMailbox& box) { return MailboxListField(name, {box}); }
