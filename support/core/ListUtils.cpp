#include "support/core/ListUtils.h"

#include "support/core/MiscUtils.h"
#include "support/core/StrUtils.h"

TStrings ParseCommaList(std::string_view text) {
  TStrings list;
  std::string rest = Trim(text);
  std::string item;
  while (!rest.empty()) {
    SplitAtChar(rest, ',', item);
    list.push_back(Trim(item));
    rest = Trim(rest);
  }
  return list;
}

void JoinCommaList(const TStrings& list, std::string& text) {
  text.clear();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += ',';
    text += list[i];
  }
}
