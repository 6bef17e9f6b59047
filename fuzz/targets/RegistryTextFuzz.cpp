// The registry's text reader: whatever it accepts holds every key its sections name, and is
// written back as text that reads again to the same tree (the written text is a fixed point);
// whatever it refuses, it names a line that exists.
#include <algorithm>

#include "fuzz/FuzzTarget.h"
#include "platform/RegistryText.h"

namespace reg = corvelin::registry;

namespace {

// Every "[path]" line of an accepted text names a key of the tree.
void CheckSectionsExist(std::string_view text, const reg::CRegistryTree& tree) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t first = line.find_first_not_of(" \t\r");
        const std::size_t last = line.find_last_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] != '[') {
            continue;
        }
        line = line.substr(first + 1, last - first - 1);
        FUZZ_CHECK(tree.KeyExists(line));
    }
}

}  // namespace

CORVELIN_FUZZ_TARGET(registry_text) {
    reg::CRegistryTree tree;
    std::size_t errorLine = 0;
    if (!reg::CRegistryText::Parse(input, &tree, &errorLine)) {
        const auto lines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
        FUZZ_CHECK(errorLine >= 1 && errorLine <= lines + 1);
        return;
    }
    const std::string text = reg::CRegistryText::Format(tree);
    reg::CRegistryTree again;
    FUZZ_CHECK(reg::CRegistryText::Parse(text, &again, nullptr));
    FUZZ_CHECK(reg::CRegistryText::Format(again) == text);
    FUZZ_CHECK(again.IsEmpty() == tree.IsEmpty());
    CheckSectionsExist(input, again);
}
