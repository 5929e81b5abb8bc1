#pragma once
#include <string>
#include <string_view>

// Every text that reaches a page goes through this.
std::string HtmlEscape(std::string_view text);

// A whole UTF-8 page with the gateway's style; body is already HTML.
std::string RenderPage(std::string_view title, std::string_view bodyHtml);
