#include "gateway/Html.h"

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string RenderPage(std::string_view title, std::string_view bodyHtml) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += HtmlEscape(title);
  page +=
      "</title>\n<style>\n"
      "body{font-family:sans-serif;max-width:50em;margin:2em auto;padding:0 1em;color:#222;line-height:1.4}\n"
      "h1{font-size:1.4em;border-bottom:1px solid #ccc;padding-bottom:.3em}\n"
      "h2{font-size:1.1em;margin-top:1.5em}\n"
      "pre{background:#f6f6f6;border:1px solid #ddd;padding:.8em;white-space:pre-wrap;word-wrap:break-word}\n"
      "table{border-collapse:collapse}td,th{padding:.2em .8em .2em 0;text-align:left;vertical-align:top}\n"
      "td{overflow-wrap:anywhere}\n"
      ".error{color:#a00}.ok{color:#060}\n"
      "label{display:block;margin:.6em 0 .2em}input[type=text],input[type=email]{width:20em}\n"
      "</style>\n</head>\n<body>\n<h1>";
  page += HtmlEscape(title);
  page += "</h1>\n";
  page += bodyHtml;
  page += "\n</body>\n</html>\n";
  return page;
}
