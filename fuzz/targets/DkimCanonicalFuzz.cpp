// The DKIM canonical forms (message/DkimCanonicalizer). The body's, simple and relaxed, is the
// same whatever pieces it arrives in and is what a small model of the rules of RFC 6376 §3.4.3
// and §3.4.4 gives. A relaxed header field, folded as a header holds it, is a fixed point, and
// it ignores refolding: a CR LF put before white space of the value, or a run of white space made
// longer.
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "message/DkimCanonicalizer.h"

namespace {

using corvelin::CanonicalHeaderField;

bool IsWsp(char c) {
    return c == ' ' || c == '\t';
}

// The body's lines (split at CR LF; a last line without one is a line), each canonical line
// followed by CR LF, the empty lines at the end left out.
std::string BodyModel(std::string_view body, bool relaxed) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = body.find("\r\n"); end != body.npos; end = body.find("\r\n", start)) {
        lines.emplace_back(body.substr(start, end - start));
        start = end + 2;
    }
    if (start < body.size()) {
        lines.emplace_back(body.substr(start));
    }
    std::string out;
    std::size_t blank = 0;
    for (const std::string& line : lines) {
        std::string canonical;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (relaxed && IsWsp(line[i])) {
                while (i + 1 < line.size() && IsWsp(line[i + 1])) {
                    ++i;
                }
                if (i + 1 < line.size()) {
                    canonical.push_back(' ');
                }
            } else {
                canonical.push_back(line[i]);
            }
        }
        if (canonical.empty()) {
            ++blank;
            continue;
        }
        for (; blank > 0; --blank) {
            out.append("\r\n");
        }
        out.append(canonical).append("\r\n");
    }
    return out.empty() && !relaxed ? "\r\n" : out;
}

void CheckBody(std::string_view body, std::string_view cuts, DkimCanonicalization kind) {
    std::string whole;
    corvelin::CDkimBodyCanonicalizer one(kind);
    one.Append(body, whole);
    one.Finish(whole);
    FUZZ_CHECK(whole == BodyModel(body, kind == DkimCanonicalization::Relaxed));

    std::string pieces;
    corvelin::CDkimBodyCanonicalizer many(kind);
    std::size_t pos = 0;
    for (const char cut : cuts) {
        const std::size_t length =
            std::min<std::size_t>(static_cast<unsigned char>(cut) % 8, body.size() - pos);
        many.Append(body.substr(pos, length), pieces);
        pos += length;
    }
    many.Append(body.substr(pos), pieces);
    many.Finish(pieces);
    FUZZ_CHECK(pieces == whole);
}

// A field as a header holds it: every CR and LF in a CR LF, each but the last before white space.
bool WellFolded(std::string_view field) {
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\n' && (i == 0 || field[i - 1] != '\r')) {
            return false;
        }
        if (field[i] == '\r' && (i + 1 >= field.size() || field[i + 1] != '\n' ||
                                 (i + 2 < field.size() && !IsWsp(field[i + 2])))) {
            return false;
        }
    }
    return true;
}

void CheckHeader(std::string_view field, std::uint8_t choice) {
    if (!WellFolded(field)) {
        return;
    }
    const std::string relaxed = CanonicalHeaderField(field, DkimCanonicalization::Relaxed);
    FUZZ_CHECK(relaxed.size() >= 2 && relaxed.compare(relaxed.size() - 2, 2, "\r\n") == 0);
    FUZZ_CHECK(CanonicalHeaderField(relaxed, DkimCanonicalization::Relaxed) == relaxed);
    // Refolding is only meaningful inside the value, after the colon, away from a CR LF.
    const std::size_t colon = field.find(':');
    if (colon == field.npos) {
        return;
    }
    std::vector<std::size_t> spaces;
    for (std::size_t i = colon + 1; i < field.size(); ++i) {
        if (IsWsp(field[i]) && field[i - 1] != '\n' && field[i - 1] != '\r') {
            spaces.push_back(i);
        }
    }
    if (spaces.empty()) {
        return;
    }
    const std::size_t at = spaces[choice % spaces.size()];
    std::string refolded(field);
    refolded.insert(at, (choice & 0x80) != 0 ? "\r\n" : " \t");
    FUZZ_CHECK(CanonicalHeaderField(refolded, DkimCanonicalization::Relaxed) == relaxed);
}

}  // namespace

CORVELIN_FUZZ_TARGET(dkim_canonical) {
    const std::uint8_t choice = corvelin::fuzz::TakeByte(input);
    const std::size_t cutCount = corvelin::fuzz::TakeByte(input) % 16;
    const std::string_view cuts = input.substr(0, std::min(cutCount, input.size()));
    input.remove_prefix(cuts.size());
    CheckBody(input, cuts, DkimCanonicalization::Simple);
    CheckBody(input, cuts, DkimCanonicalization::Relaxed);
    CheckHeader(input, choice);
}
