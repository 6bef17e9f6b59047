// CIMAPClient's mailbox commands: LIST, CREATE, SELECT and EXAMINE.
#include "imap/IMAPClient.h"
#include "imap/MailboxName.h"

bool CIMAPClient::List(std::vector<SMailbox>& mailboxes) {
    std::vector<SMailbox> found;
    CIMAPCommand command(NextTag(), "LIST", HasCapability("LITERAL+"));
    command.Raw("\"\" *");
    // RFC 3501 §7.2.2: "* LIST" (attributes) delimiter name.
    const bool listed = Run(command, [&](const SIMAPResponse& response) {
        if (!response.HasName("LIST") || response.values.size() < 3 ||
            response.values[0].kind != SIMAPValue::Kind::List || !response.values[2].IsString()) {
            return;
        }
        SMailbox& mailbox = found.emplace_back();
        for (const SIMAPValue& attribute : response.values[0].items) {
            mailbox.attributes.emplace_back(attribute.text);
        }
        mailbox.delimiter.assign(response.values[1].text);
        mailbox.wire.assign(response.values[2].text);
        corvelin::imap::DecodeMailboxName(mailbox.wire, mailbox.name);
    });
    if (listed) {
        mailboxes = std::move(found);
    }
    return listed;
}

bool CIMAPClient::Create(std::string_view name) {
    CIMAPCommand command(NextTag(), "CREATE", HasCapability("LITERAL+"));
    command.String(corvelin::imap::EncodeMailboxName(name));
    return Run(command);
}

// RFC 3501 §6.3.1: the untagged EXISTS and the UIDVALIDITY code describe the new mailbox; a
// failed SELECT leaves none selected.
bool CIMAPClient::Select(std::string_view name, bool readOnly) {
    m_mailbox.clear();
    m_exists = 0;
    m_uidValidity = 0;
    m_uids.clear();
    m_uidsLoaded = false;
    CIMAPCommand command(NextTag(), readOnly ? "EXAMINE" : "SELECT", HasCapability("LITERAL+"));
    command.String(corvelin::imap::EncodeMailboxName(name));
    if (!Run(command)) {
        m_exists = 0;
        return false;
    }
    m_mailbox.assign(name);
    m_changed = false;
    return true;
}
