// The DKIM-Signature header field as written (RFC 6376 §3.5): its tags in order, folded into
// lines of at most 78 characters (RFC 5322 §2.1.1) where the tag syntax allows folding white
// space, which verifiers ignore there.
#pragma once

#include <string>
#include <vector>

namespace corvelin {

struct SDkimTag {
    // Where the value may be folded.
    enum class Folds {
        Never,        // d=, s=, a=, c=, v=: one unbroken token
        AfterColons,  // h=: after each ":" of the name list (§3.5, sig-h-tag)
        Anywhere,     // bh=, b=: base64, folding white space between any two characters
    };
    std::string name;
    std::string value;
    Folds folds = Folds::Never;
};

// "DKIM-Signature: " and the tags "name=value" separated by "; ", a line folded (CR LF TAB)
// before a tag that would pass the line's end, and inside a value where its syntax allows when
// the value itself is longer than a line's room. The last tag always begins a line of its own,
// so that the text up to its "=" does not depend on its value: that is what the signature of b=
// covers with b= empty (§3.7). No CR LF after the last tag.
std::string FoldDkimSignatureField(const std::vector<SDkimTag>& tags);

}  // namespace corvelin
