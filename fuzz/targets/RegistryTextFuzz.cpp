// The registry's text reader: whatever it accepts, it writes back as text that reads again to
// the same tree (the written text is a fixed point); whatever it refuses, it names a line that
// exists.
#include <algorithm>

#include "fuzz/FuzzTarget.h"
#include "platform/RegistryText.h"

namespace reg = corvelin::registry;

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
}
