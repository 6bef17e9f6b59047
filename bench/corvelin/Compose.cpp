// bench-compose --attach FILE | --text FILE
//
// Composes a message with FILE attached (or with FILE's contents as its text and a short HTML
// part) and times one
// GetRaw, the member that returns the MIME text as an automation string, after one GetRaw to
// warm up. The attached file is read during each GetRaw, as the component always does.
#include <cstring>
#include <string>

#include "bench/corvelin/Client.h"

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "--attach") != 0 && std::strcmp(argv[1], "--text") != 0)) {
        std::fprintf(stderr, "usage: bench-compose --attach FILE | --text FILE\n");
        return 2;
    }
    const bool attach = std::strcmp(argv[1], "--attach") == 0;
    IMessage* message = bench::Create<IMessage>("Corvelin.Message", IID_IMessage);
    bench::PutText(message, &IMessage::put_Sender, "Bench Sender <sender@example.test>", "Sender");
    bench::PutText(message, &IMessage::put_Recipients, "Ann Reader <ann@example.test>",
                   "Recipients");
    bench::PutText(message, &IMessage::put_Subject, "Side by side", "Subject");
    if (attach) {
        bench::PutText(message, &IMessage::put_Text, "The file is attached.\r\n", "Text");
        BSTR path = corvelin::ToBstr(argv[2]);
        bench::Check(message->AddAttachment(path), "AddAttachment");
        SysFreeString(path);
    } else {
        // With an HTML part beside it the message is multipart, so the text goes out as a
        // quoted-printable part (a lone text goes out as stored).
        bench::PutText(message, &IMessage::put_Text, bench::ReadFile(argv[2]), "Text");
        bench::PutText(message, &IMessage::put_TextHTML, "<p>The text is the other part.</p>",
                       "TextHTML");
    }
    BSTR raw = nullptr;
    bench::Check(message->GetRaw(&raw), "GetRaw");
    SysFreeString(raw);
    const std::int64_t start = bench::NowNs();
    bench::Check(message->GetRaw(&raw), "GetRaw");
    const std::int64_t elapsed = bench::NowNs() - start;
    std::fprintf(stderr, "GetRaw: %u characters\n", SysStringLen(raw));
    SysFreeString(raw);
    message->Release();
    bench::PrintElapsed(elapsed);
    return 0;
}
