// corvelin show: reads a message file with Message.LoadFromFile and prints what it holds.
#include "tools/corvelin/AttachmentFiles.h"
#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/MessageReport.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

constexpr SOption OPTIONS[] = {{"extract"}};

constexpr std::string_view HELP =
    "usage: corvelin show FILE [--extract DIR]\n"
    "Reads a message file (as `corvelin send --save` or `corvelin pop3 get --save` write it)\n"
    "and prints its header fields, plain and HTML text, and its attachments with their sizes.\n"
    "  --extract DIR   also save the attachments into DIR (made when missing); existing files\n"
    "                  are kept, a new name gets -2, -3, ... instead\n";

// Loads the file into a Message object, prints it, then saves attachments if asked. Failures leave
// as CFailure, which RunCommand in main.cpp turns into a message and an exit status.
int Run(const CArguments& arguments) {
    // An empty name counts as a missing one.
    if (arguments.Operands().size() != 1 || arguments.Operands()[0].empty()) {
        throw UsageError("give one FILE");
    }
    CDispatchObject message = CDispatchObject::Create("Corvelin.Message");
    COwnedVariant path(arguments.Operands()[0]);
    message.Call("LoadFromFile", {path.Get()});
    // Printed before extraction, so the report is already written if saving fails.
    PrintMessage(message);
    if (arguments.Has("extract")) {
        SaveAttachments(message, arguments.Value("extract"));
    }
    return EXIT_OK;
}

}  // namespace

const SSubcommand& ShowCommand() {
    // Built on the first call, which lets main.cpp fill its static table through this function
    // whatever order the files are initialized in. OPTIONS is static too, so the span to it stays
    // valid.
    static const SSubcommand command{"show", "print a message file: fields, texts, attachments",
                                     HELP, OPTIONS, Run};
    return command;
}

}  // namespace corvelin::cli
