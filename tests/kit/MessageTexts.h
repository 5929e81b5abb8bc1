#pragma once
#include "settings/MessageFile.h"

// Nine texts that differ from each other and from the placeholders, with line
// breaks, UTF-8 and bytes a careless writer would mangle, so that a text put
// into the wrong place or changed on its way shows.
inline TMessageTexts FilledTexts() {
  TMessageTexts t;
  t.From = "Ann \xC3\x85str\xC3\xB6m <ann@example.org>";
  t.Groups = "alt.test,misc.test";
  t.Subject = "Half-written: 100% \"quoted\" & <tagged>";
  t.Organization = "Home office";
  t.CC = "cc@example.org";
  t.ReplyTo = "reply@example.org";
  t.Signature = "-- \r\nAnn";
  t.OtherHeaders = "X-One: 1\r\nX-Two: 2";
  t.Body = "First line\r\n\r\n  indented\ttab\r\ncaf\xC3\xA9 \xE2\x82\xAC last line";
  return t;
}
