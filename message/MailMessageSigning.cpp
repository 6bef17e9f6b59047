// CMailMessage: the signed composition, the DKIM-Signature field first (RFC 6376 §5.6), over
// exactly the bytes that follow it.
#include "message/DkimSigner.h"
#include "message/MailMessage.h"
#include "message/StringSink.h"

// The whole text is needed before the first byte goes out: the field that precedes it carries
// the hash of the body and the signature of the header. Nothing unsigned ever reaches the sink.
CMailMessage::ComposeStep CMailMessage::ComposeSigned(CTextSink& sink, ComposeForm form) {
    std::string text;
    CStringSink composition(text);
    const ComposeStep step = WriteComposition(composition, form);
    if (step != ComposeStep::Done) {
        return step;
    }
    std::string field;
    std::string failure;
    if (!corvelin::CDkimSigner::Sign(m_dkim, m_sender.m_address, text, field, failure)) {
        m_composeFailure = "DKIM signing failed: " + failure;
        return ComposeStep::Signing;
    }
    sink.Expect(field.size() + text.size());
    return !sink.Append(field)  ? ComposeStep::Header
           : !sink.Append(text) ? ComposeStep::Body
                                : ComposeStep::Done;
}
