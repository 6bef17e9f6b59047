// bench-compose [--code-page N] [--calls N] [--prose FILE] --attach FILE | --text FILE
//
// Composes a message with FILE attached (its text part a short line, or FILE's contents of
// --prose: prose in UTF-8) or with FILE's contents as its text beside a short HTML part, and
// times CALLS GetRaw calls in one process (7 unless told), each returning the MIME text as an
// automation string, freed before the next: the median is the measured time. The texts reach
// the message as a client gives them, converted with the thread's code page (1252 unless
// --code-page says otherwise: on 1252 each byte is a character, on 65001 the UTF-8 is read as
// such; the bytes inside are the same). The attached file is read during each GetRaw, as the
// component always does.
#include <cstring>
#include <string>

#include "bench/corvelin/Client.h"

int main(int argc, char** argv) {
    const UINT codePage =
        static_cast<UINT>(std::atoi(bench::Option(argc, argv, "--code-page", "1252")));
    const int calls = std::atoi(bench::Option(argc, argv, "--calls", "7"));
    const char* prose = bench::Option(argc, argv, "--prose", nullptr);
    if (argc != 3 || calls < 1 ||
        (std::strcmp(argv[1], "--attach") != 0 && std::strcmp(argv[1], "--text") != 0)) {
        std::fprintf(stderr,
                     "usage: bench-compose [--code-page N] [--calls N] [--prose FILE] "
                     "--attach FILE | --text FILE\n");
        return 2;
    }
    if (!SetThreadACP(codePage)) {
        std::fprintf(stderr, "code page %u is not served\n", codePage);
        return 2;
    }
    const bool attach = std::strcmp(argv[1], "--attach") == 0;
    IMessage* message = bench::Create<IMessage>("Corvelin.Message", IID_IMessage);
    bench::PutText(message, &IMessage::put_CharSet, "utf-8", "CharSet");
    bench::PutText(message, &IMessage::put_Sender, "Bench Sender <sender@example.test>", "Sender");
    bench::PutText(message, &IMessage::put_Recipients, "Ann Reader <ann@example.test>",
                   "Recipients");
    bench::PutText(message, &IMessage::put_Subject, "Side by side", "Subject");
    if (attach) {
        const std::string text =
            prose != nullptr ? bench::ReadFile(prose) : std::string("The file is attached.\r\n");
        bench::PutText(message, &IMessage::put_Text, text, "Text");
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
    UINT characters = 0;
    bench::TimeCalls(calls, [&] {
        BSTR raw = nullptr;
        bench::Check(message->GetRaw(&raw), "GetRaw");
        characters = SysStringLen(raw);
        SysFreeString(raw);
    });
    std::fprintf(stderr, "GetRaw: %u characters\n", characters);
    message->Release();
    return 0;
}
