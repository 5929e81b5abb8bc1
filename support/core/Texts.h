#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// Texts the user reads. The program installs the lookup of its catalogues;
// without one (the gateway, a bare test) the English source text stands.
// The catalogue tools find TrText like Qt's translate(), and TEXT_NOOP like
// QT_TRANSLATE_NOOP for tables that are looked up later.
using TTextLookup = std::string (*)(const char* context, const char* source);
void SetTextLookup(TTextLookup lookup);
std::string TrText(const char* context, const char* source);

#define TEXT_NOOP(context, source) source

// "%1" to "%9" replaced by the arguments in one pass, so an argument that
// holds "%2" stays as it is; a marker without its argument stays too.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args);
