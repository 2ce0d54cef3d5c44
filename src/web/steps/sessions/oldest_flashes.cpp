/*
 * Counts and trims the flash lists found under a set of keys in a session's JSON values. Both
 * functions collect the lists through FlashLists, so a count and a later drop cover the same
 * messages.
 */
#include "web/steps/sessions/oldest_flashes.h"

#include <algorithm>
#include <vector>

namespace web {
namespace {

// FlashLists returns the lists under the keys, each once.
template <class Values>
auto FlashLists(Values& values, std::span<const std::string> keys) {
  std::vector<decltype(&values)> lists;
  for (const std::string& key : keys) {
    auto found = values.find(key);
    if (found == values.end() || !found->is_array()) continue;
    // Comparing addresses keeps a repeated key from having its list counted or trimmed twice.
    if (std::find(lists.begin(), lists.end(), &*found) == lists.end()) lists.push_back(&*found);
  }
  return lists;
}

}  // namespace

std::size_t CountFlashes(const nlohmann::json& values, std::span<const std::string> keys) {
  std::size_t count = 0;
  for (const nlohmann::json* list : FlashLists(values, keys)) count += list->size();
  return count;
}

void DropOldestFlashes(nlohmann::json& values, std::span<const std::string> keys,
                       std::size_t count) {
  std::vector<nlohmann::json*> lists = FlashLists(values, keys);
  std::vector<std::size_t> left;
  for (const nlohmann::json* list : lists) left.push_back(list->size());
  std::vector<std::size_t> dropped(lists.size(), 0);
  for (; count > 0 && !lists.empty(); --count) {
    // Only the lengths are simulated here; the erasing follows in one go per list. Ties go to the
    // earlier list: lengths 3 and 2 with count 3 pass through 2,2 and 1,2 to 1,1, so dropped is 2
    // and 1.
    auto longest = std::max_element(left.begin(), left.end());
    if (*longest == 0) break;
    --*longest;
    ++dropped[static_cast<std::size_t>(longest - left.begin())];
  }
  for (std::size_t i = 0; i < lists.size(); ++i) {
    auto& list = *lists[i];
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(dropped[i]));
  }
}

}  // namespace web
