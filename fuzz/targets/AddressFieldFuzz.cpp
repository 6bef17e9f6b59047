// ReadAddressList (mime/AddressField), which splits a received address field into mailboxes
// before it decodes their names. Encoded words never create, split or change an address: the
// field with every "=?" broken (so that no encoded word remains, and no character that the
// split looks at changes) gives as many mailboxes, with the same addresses once "=?" is broken
// in both (white space left out of an address may bring the two bytes together). And the display
// form (FormatAddressList) of what was read reads back to the same names and addresses, wherever
// those are a mailbox's own: a name or address that spells an encoded word or the structure of a
// list of its own is left out of that check.
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "mime/AddressField.h"
#include "mime/MessageFields.h"

namespace {

using corvelin::FieldMailbox;

// text with every "=?" made "=X"; neither byte is one the split looks at.
std::string BreakEncodedWords(std::string_view text) {
    std::string out(text);
    for (std::size_t pos = out.find("=?"); pos != std::string::npos; pos = out.find("=?", pos)) {
        out[pos + 1] = 'X';
    }
    return out;
}

// A mailbox whose display form stands for itself: no encoded word to decode again, and an
// address that holds no line end, does not start as a route would ("@"), and outside its closed
// quoted strings nothing that a list reads as structure.
bool ReadsBackAlone(const FieldMailbox& mailbox) {
    const std::string_view address = mailbox.address;
    if (mailbox.name.find("=?") != std::string::npos || address.front() == '@' ||
        address.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    bool quoted = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (quoted && address[i] == '\\') {
            ++i;
        } else if (address[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && std::string_view(" \t()<>:;,\\").find(address[i]) != address.npos) {
            return false;
        }
    }
    return !quoted;
}

}  // namespace

CORVELIN_FUZZ_TARGET(address_field) {
    const bool toUtf8 = (corvelin::fuzz::TakeByte(input) & 1) != 0;
    const std::vector<FieldMailbox> mailboxes = corvelin::ReadAddressList(input, toUtf8);
    const std::vector<FieldMailbox> plain =
        corvelin::ReadAddressList(BreakEncodedWords(input), toUtf8);
    FUZZ_CHECK(plain.size() == mailboxes.size());
    bool alone = true;
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        FUZZ_CHECK(!mailboxes[i].address.empty());
        FUZZ_CHECK(BreakEncodedWords(mailboxes[i].address) == BreakEncodedWords(plain[i].address));
        alone = alone && ReadsBackAlone(mailboxes[i]);
    }
    if (!alone) {
        return;
    }
    const std::vector<FieldMailbox> again =
        corvelin::ReadAddressList(corvelin::FormatAddressList(mailboxes), false);
    FUZZ_CHECK(again.size() == mailboxes.size());
    for (std::size_t i = 0; i < mailboxes.size(); ++i) {
        FUZZ_CHECK(again[i].name == mailboxes[i].name);
        FUZZ_CHECK(again[i].address == mailboxes[i].address);
    }
}
