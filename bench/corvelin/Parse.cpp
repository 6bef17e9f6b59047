// bench-parse [--code-page N] [--calls N] [--file] CORPUS
//
// Reads the first message of CORPUS (bench/make_parse_inputs.py) as a client does through the
// public interface: the client's bytes made an automation string with the thread's code page
// (ToBstr, counted in the time, as the client must do it), PutRaw, then every header property,
// both texts and every attachment's size read back, each string freed. With --file the message is
// loaded from a file of its bytes by LoadFromFile instead, the way in without the UTF-16 round
// trip. CALLS calls (7 unless told) are timed in one process; the median is the measured time.
#include <cstring>
#include <fstream>
#include <string>

#include "bench/corvelin/Client.h"

namespace {

// The first message of a corpus: its length on a line of its own, then its bytes.
std::string FirstMessage(const std::string& corpus) {
    const std::size_t lineEnd = corpus.find('\n');
    if (lineEnd == std::string::npos) {
        std::fprintf(stderr, "no message in the corpus\n");
        std::exit(1);
    }
    return corpus.substr(lineEnd + 1, std::stoul(corpus.substr(0, lineEnd)));
}

// Reads what the import gave; returns a sum of sizes so that nothing is left out.
std::size_t ReadBack(IMessage* message) {
    std::size_t sum = 0;
    for (auto getter :
         {&IMessage::get_Sender, &IMessage::get_Subject, &IMessage::get_ReplyTo,
          &IMessage::get_Recipients, &IMessage::get_RecipientsCC, &IMessage::get_RecipientsBCC,
          &IMessage::get_Text, &IMessage::get_TextHTML}) {
        BSTR value = nullptr;
        bench::Check((message->*getter)(&value), "a text property");
        sum += SysStringLen(value);
        SysFreeString(value);
    }
    DATE date = 0;
    _MessagePriorityLevel priority{};
    bench::Check(message->get_Date(&date), "Date");
    bench::Check(message->get_PriorityLevel(&priority), "PriorityLevel");
    LONG count = 0;
    bench::Check(message->GetAttachmentCount(&count), "GetAttachmentCount");
    for (LONG i = 0; i < count; ++i) {
        LONG size = 0;
        bench::Check(message->GetAttachmentSize(i, &size), "GetAttachmentSize");
        sum += static_cast<std::size_t>(size);
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const UINT codePage =
        static_cast<UINT>(std::atoi(bench::Option(argc, argv, "--code-page", "1252")));
    const int calls = std::atoi(bench::Option(argc, argv, "--calls", "7"));
    const bool fromFile = argc >= 2 && std::strcmp(argv[1], "--file") == 0;
    if (fromFile) {
        --argc;
        ++argv;
    }
    if (argc != 2 || calls < 1 || !SetThreadACP(codePage)) {
        std::fprintf(stderr, "usage: bench-parse [--code-page N] [--calls N] [--file] CORPUS\n");
        return 2;
    }
    std::string raw = FirstMessage(bench::ReadFile(argv[1]));
    const std::string path = std::string(argv[1]) + ".eml";
    if (fromFile) {
        // A client that loads the file holds no copy of its own.
        std::ofstream(path, std::ios::binary) << raw;
        std::string().swap(raw);
    }
    BSTR pathText = corvelin::ToBstr(path);
    IMessage* message = bench::Create<IMessage>("Corvelin.Message", IID_IMessage);
    std::size_t sum = 0;
    bench::TimeCalls(calls, [&] {
        if (fromFile) {
            bench::Check(message->LoadFromFile(pathText), "LoadFromFile");
        } else {
            BSTR data = corvelin::ToBstr(raw);
            bench::Check(message->PutRaw(data), "PutRaw");
            SysFreeString(data);
        }
        sum += ReadBack(message);
    });
    std::fprintf(stderr, "read back: %zu\n", sum);
    message->Release();
    SysFreeString(pathText);
    return 0;
}
