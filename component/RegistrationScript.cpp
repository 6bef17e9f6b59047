/*
 * Turns a registration script into registry edits in two stages. The whole text is first parsed
 * into records that own their strings, with the module path already filled in; then the records
 * are applied in script order inside a single registry::Edit call. A malformed line therefore ends
 * the run before any edit begins.
 */
#include "component/RegistrationScript.h"

#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryTree.h"

namespace corvelin {
namespace {

constexpr std::string_view MODULE_PLACEHOLDER = "%MODULE%";

enum class EVerb { KEY, FRESH, VALUE };

// hasData tells a missing default from an empty one: "key", TAB, "A" only creates A, while a
// further TAB with nothing after it sets A's default value to empty text.
struct SRecord {
    EVerb verb = EVerb::KEY;
    std::string key;
    std::string name;
    std::string data;
    bool hasData = false;
};

// Replaces each placeholder from left to right. The inserted path is not scanned again, so a path
// that itself contains the placeholder cannot cause a loop.
std::string Substitute(std::string_view field, std::string_view modulePath) {
    std::string out;
    for (size_t at; (at = field.find(MODULE_PLACEHOLDER)) != std::string_view::npos;) {
        out.append(field.substr(0, at)).append(modulePath);
        field.remove_prefix(at + MODULE_PLACEHOLDER.size());
    }
    return out.append(field);
}

// Keeps empty fields: n tabs give n + 1 fields, so there is at least one. The views point into
// line.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return fields;
}

bool ParseRecord(std::string_view line, std::string_view modulePath, SRecord& record) {
    std::vector<std::string_view> f = Fields(line);
    if (f[0] == "value") {
        // A value needs exactly four fields and a name, because the empty name means the key's
        // default, which key and fresh records set.
        if (f.size() != 4 || f[2].empty()) {
            return false;
        }
        // Substitution follows the split, so a tab in the module path cannot change the field
        // count.
        record = SRecord{EVerb::VALUE, Substitute(f[1], modulePath), Substitute(f[2], modulePath),
                         Substitute(f[3], modulePath), true};
    } else if (f[0] == "key" || f[0] == "fresh") {
        if (f.size() > 3) {
            return false;
        }
        record.verb = f[0] == "key" ? EVerb::KEY : EVerb::FRESH;
        record.key = Substitute(f[1], modulePath);
        record.hasData = f.size() == 3;
        record.data = record.hasData ? Substitute(f[2], modulePath) : std::string();
    } else {
        return false;
    }
    // Malformed paths are refused by the registry itself.
    return !record.key.empty();
}

bool ParseScript(std::string_view script, std::string_view modulePath,
                 std::vector<SRecord>& records) {
    while (!script.empty()) {
        size_t end = script.find('\n');
        // Without a final line feed, end is npos and substr takes the rest, so the last line still
        // counts.
        std::string_view line = script.substr(0, end);
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        SRecord record;
        if (!ParseRecord(line, modulePath, record)) {
            return false;
        }
        records.push_back(std::move(record));
    }
    return true;
}

HRESULT Apply(registry::CRegistryTree& tree, const SRecord& record, bool registering) {
    if (!registering) {
        return record.verb == EVerb::VALUE ? S_OK : tree.DeleteTree(record.key);
    }
    // A fresh record deletes first, then continues below exactly like a key record.
    if (record.verb == EVerb::FRESH) {
        HRESULT hr = tree.DeleteTree(record.key);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (record.verb == EVerb::VALUE) {
        return tree.SetValue(record.key, record.name, record.data);
    }
    return record.hasData ? tree.SetValue(record.key, "", record.data) : tree.CreateKey(record.key);
}

}  // namespace

HRESULT CRegistrationScript::Run(std::string_view script, std::string_view modulePath,
                                 bool registering) {
    try {
        std::vector<SRecord> records;
        if (!ParseScript(script, modulePath, records)) {
            return E_INVALIDARG;
        }
        return registry::Edit([&](registry::CRegistryTree& tree) {
            for (const SRecord& record : records) {
                HRESULT hr = Apply(tree, record, registering);
                if (FAILED(hr)) {
                    // Leaves the callback at once, so the records after the failing one are not
                    // applied.
                    return hr;
                }
            }
            return S_OK;
        });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace corvelin
