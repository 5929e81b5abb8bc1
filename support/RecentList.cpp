#include "support/RecentList.h"

#include "support/QtString.h"
#include "support/core/StrUtils.h"

void InsertRecent(TStrings& list, const std::string& text, int maxCount) {
  // A copy, since text may be one of the entries about to be deleted.
  std::string entry = text;
  for (std::size_t i = list.size(); i-- > 0;)
    if (AnsiCompareText(list[i], entry) == 0) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  // A count below 1 would otherwise delete from an empty list.
  while (!list.empty() && static_cast<long long>(list.size()) >= maxCount) list.pop_back();
  list.insert(list.begin(), std::move(entry));
}
