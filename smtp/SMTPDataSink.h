// The data phase of an SMTP transaction as a text sink (RFC 5321 §4.5.2): the message text goes
// through one dot-stuffing filter, so that a line start is recognised across pieces, and out in
// slices, so that a small message leaves in one send and a large one never gathers beside its
// rendering. CMailMessage::ComposeInto writes into it; a stage that must see the text first (a
// signer) is a sink that passes its pieces on to this one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "encoding/DotStuffer.h"
#include "message/TextSink.h"

class CSMTPDataSink : public CTextSink {
public:
    // Stuffed text goes out once this much has gathered.
    static constexpr std::size_t SLICE = 64 * 1024;

    // send(bytes, more) sends bytes, with more telling that more data follows at once (the
    // kernel may then join the pieces into full segments); false when the send failed.
    using Send = std::function<bool(std::string_view, bool)>;
    explicit CSMTPDataSink(Send send) : m_send(std::move(send)) {}

    void Expect(std::uint64_t /*bytes*/) override {}
    // Stuffs the piece and sends each full slice; false once a send failed.
    bool Append(std::string_view piece) override;
    // What went out cannot be taken back: a body that fails half-way fails the transfer, whose
    // unfinished data the server discards when the connection closes.
    void Mark() override {}
    bool Rewind() override { return false; }

    // Sends what is left with the end-of-data line after it; false when that send failed.
    bool Finish();

private:
    Send m_send;
    CDotStuffer m_stuffer;
    std::string m_out;
    bool m_failed = false;
};
