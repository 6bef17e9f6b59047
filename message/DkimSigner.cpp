/*
 * Builds the DKIM-Signature field for a composed message. Sign checks the settings against the
 * sender's address, splits the text at its first empty line into header fields and body, and loads
 * the key once the header has passed. The body hash goes into bh=; the selected header fields,
 * canonicalised and joined, are followed by the signature field with its b= still empty, and the
 * key signs that string. The first step to fail puts its reason in failure and ends the call. The
 * split fields are views into the message text, which must outlive them.
 */
#include "message/DkimSigner.h"

#include "encoding/AsciiCase.h"
#include "encoding/AsciiCharacters.h"
#include "encoding/Base64Codec.h"
#include "message/DkimCanonicalizer.h"
#include "message/DkimHash.h"
#include "message/DkimKey.h"
#include "message/DkimSignatureField.h"

namespace corvelin {

namespace {

// The body is canonicalised and hashed a slice at a time.
constexpr std::size_t BODY_SLICE = 64 * 1024;

bool IsLabelCharacter(char c, bool underscore) {
    return IsAsciiLetterOrDigit(c) || c == '-' || (underscore && c == '_');
}

// label counts the characters since the last dot, so "a..b" fails at its second dot and "a.b." at
// the final return, where label is 0 again. A single label such as "localhost" passes, as no dot
// is required.
bool IsDottedName(std::string_view text, bool underscore) {
    if (text.empty() || text.size() > 253) {
        return false;
    }
    std::size_t label = 0;
    for (char c : text) {
        if (c == '.') {
            if (label == 0) {
                return false;
            }
            label = 0;
        } else if (!IsLabelCharacter(c, underscore) || ++label > 63) {
            return false;
        }
    }
    return label > 0;
}

std::string Base64(std::string_view bytes) {
    CBase64Codec codec;
    codec.Encode(bytes.data(), static_cast<DWORD>(bytes.size()));
    return std::string(codec.GetEncodedData(), codec.GetEncodedSize());
}

// The domain is the sender's own or one it lies under: a signature of any other domain says
// nothing about this sender (RFC 6376 §3.10 ties the identity to d=; RFC 7489 §3.1 aligns
// From with it).
bool CheckDomain(const CDkimSettings& settings, std::string_view fromAddress,
                 std::string& failure) {
    if (!IsDkimDomain(settings.m_domain)) {
        failure = settings.m_domain.empty()
                      ? "no DKIMDomain is set"
                      : "DKIMDomain \"" + settings.m_domain + "\" is not a domain name";
        return false;
    }
    // The last "@" is the one that counts, since a quoted local part may hold others. An address
    // that ends in "@" gives an empty domain, like one without any.
    const std::size_t at = fromAddress.rfind('@');
    const std::string_view from =
        at == std::string_view::npos ? std::string_view() : fromAddress.substr(at + 1);
    if (from.empty()) {
        failure = "the From address \"" + std::string(fromAddress) + "\" has no domain";
        return false;
    }
    const std::string_view domain = settings.m_domain;
    const bool own = EqualsIgnoringCase(from, domain);
    // For "mail.example.org" under "example.org" the lengths are 16 and 11: the tail from index 5
    // matches and index 4 holds the dot. Without the dot test "myexample.org" would pass too. The
    // size test comes first because the subtractions are unsigned and would wrap for a shorter
    // From domain.
    const bool parent = from.size() > domain.size() &&
                        EqualsIgnoringCase(from.substr(from.size() - domain.size()), domain) &&
                        from[from.size() - domain.size() - 1] == '.';
    if (!own && !parent) {
        failure = "DKIMDomain \"" + settings.m_domain + "\" is neither the From domain \"" +
                  std::string(from) + "\" nor a parent of it";
        return false;
    }
    return true;
}

bool CheckSettings(const CDkimSettings& settings, std::string_view fromAddress,
                   std::string& failure) {
    if (!CheckDomain(settings, fromAddress, failure)) {
        return false;
    }
    if (!IsDkimSelector(settings.m_selector)) {
        failure = settings.m_selector.empty()
                      ? "no DKIMSelector is set"
                      : "DKIMSelector \"" + settings.m_selector + "\" is not a selector";
        return false;
    }
    if (!IsDkimHeaderList(settings.m_headers)) {
        failure = "DKIMHeaders \"" + settings.m_headers + "\" is not a list of field names";
        return false;
    }
    if (settings.m_keyFile.empty()) {
        failure = "no DKIMKeyFile is set";
        return false;
    }
    return true;
}

// With two From fields a reader may show the one that was not signed (RFC 6376 §8.15).
bool CheckFrom(const std::vector<SHeaderField>& fields, std::string& failure) {
    std::size_t froms = 0;
    for (const SHeaderField& one : fields) {
        froms += EqualsIgnoringCase(one.name, "From") ? 1 : 0;
    }
    if (froms != 1) {
        failure =
            froms == 0 ? "the header has no From field" : "the header has more than one From field";
    }
    return froms == 1;
}

std::string BodyHash(std::string_view body, DkimCanonicalization canonicalization) {
    CDkimBodyCanonicalizer canonicalizer(canonicalization);
    CDkimHash hash;
    std::string canonical;
    // A body of 70000 bytes goes through as 65536 and 4464. One canonicalizer serves all slices,
    // so a line or a CR LF cut at a slice's end can still be treated as a whole.
    for (std::size_t at = 0; at < body.size(); at += BODY_SLICE) {
        canonicalizer.Append(body.substr(at, BODY_SLICE), canonical);
        hash.Append(canonical);
        canonical.clear();
    }
    // Runs for an empty body too, where the loop makes no pass; what Finish adds must be hashed
    // before the hash is closed.
    canonicalizer.Finish(canonical);
    hash.Append(canonical);
    return hash.Finish();
}

// The h= names, one for each field signed, and the canonical fields in that order: of a name
// that several fields carry, the last first (§5.4.2).
std::string SelectFields(const std::vector<SHeaderField>& fields, const CDkimSettings& settings,
                         std::string& names) {
    std::string data;
    // A name goes into h= once for each matching field, and one that matches no field is left out.
    // names and data grow in the same step because a verifier rebuilds the signed data by
    // following h=.
    for (const std::string& name : DkimHeaderNames(settings.m_headers)) {
        for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
            if (EqualsIgnoringCase(field->name, name)) {
                names.append(names.empty() ? "" : ":").append(name);
                data.append(CanonicalHeaderField(field->text, settings.m_headerCanonicalization));
            }
        }
    }
    return data;
}

}  // namespace

bool IsDkimDomain(std::string_view text) {
    return IsDottedName(text, false);
}

bool IsDkimSelector(std::string_view text) {
    return IsDottedName(text, true);
}

std::vector<SHeaderField> SplitHeaderFields(std::string_view header) {
    std::vector<SHeaderField> fields;
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find("\r\n", at);
        end = end == std::string_view::npos ? header.size() : end + 2;
        const std::string_view line = header.substr(at, end - at);
        if (line == "\r\n") {
            break;
        }
        // A first line that begins with white space has no field to continue and becomes a field
        // itself.
        if (IsSpaceOrTab(line[0]) && !fields.empty()) {
            SHeaderField& last = fields.back();
            // Lines follow one another without a gap in header, so a longer view from the same
            // start takes in the continuation without copying.
            last.text = std::string_view(last.text.data(), last.text.size() + line.size());
        } else {
            const std::size_t colon = line.find(':');
            std::string_view name =
                colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
            // White space before the colon is not part of the name: "Subject : x" is found as
            // "Subject", while text keeps the line as written.
            while (!name.empty() && IsSpaceOrTab(name.back())) {
                name.remove_suffix(1);
            }
            fields.push_back({name, line});
        }
        at = end;
    }
    return fields;
}

bool CDkimSigner::Sign(const CDkimSettings& settings, std::string_view fromAddress,
                       std::string_view text, std::string& field, std::string& failure) {
    if (!CheckSettings(settings, fromAddress, failure)) {
        return false;
    }
    const std::size_t blank = text.find("\r\n\r\n");
    const std::size_t bodyStart = blank == std::string_view::npos ? text.size() : blank + 4;
    const std::vector<SHeaderField> fields = SplitHeaderFields(text.substr(0, bodyStart));
    if (!CheckFrom(fields, failure)) {
        return false;
    }
    CDkimKey key;
    if (!key.Load(settings.m_keyFile, failure)) {
        return false;
    }
    std::string names;
    std::string data = SelectFields(fields, settings, names);
    // b must stay the last tag: its value is filled in through tags.back() after signing.
    std::vector<SDkimTag> tags = {
        {"v", "1"},
        {"a", std::string(key.Algorithm())},
        {"c", DkimCanonicalizationText(settings)},
        {"d", settings.m_domain},
        {"s", settings.m_selector},
        {"h", names, SDkimTag::Folds::AfterColons},
        {"bh", Base64(BodyHash(text.substr(bodyStart), settings.m_bodyCanonicalization)),
         SDkimTag::Folds::Anywhere},
        {"b", "", SDkimTag::Folds::Anywhere},
    };
    // The field itself is signed last, with b= empty and without its final CR LF (§3.7).
    std::string withoutValue =
        CanonicalHeaderField(FoldDkimSignatureField(tags), settings.m_headerCanonicalization);
    data.append(withoutValue, 0, withoutValue.size() - 2);
    std::string signature;
    if (!key.Sign(data, signature)) {
        failure = "the signature could not be made with the key in \"" + settings.m_keyFile + "\"";
        return false;
    }
    tags.back().value = Base64(signature);
    // field is assigned only here, so a failed call leaves the caller's string as it was.
    field = FoldDkimSignatureField(tags) + "\r\n";
    return true;
}

}  // namespace corvelin
