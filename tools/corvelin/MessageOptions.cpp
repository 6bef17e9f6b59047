/*
 * Turns the message options of the command line into property puts and method calls on a message
 * object. CheckMessageOptions is the early pass: it finds options that exclude each other and
 * files that cannot be opened, and reads no contents. ComposeMessage does the work and reads the
 * text files then, so a file can still fail at that point. Both go through ParseAttachmentOption,
 * so an attachment value is understood the same way each time.
 */
#include "tools/corvelin/MessageOptions.h"

#include <unistd.h>

#include "tools/corvelin/Failure.h"
#include "tools/corvelin/FileText.h"

namespace corvelin::cli {

SAttachmentOption ParseAttachmentOption(const std::string& value) {
    SAttachmentOption option;
    std::size_t start = 0;
    // Running while start <= size lets an empty last part through, so "a.pdf;" is refused and not
    // taken as "a.pdf". With "a.pdf;name=b" (12 characters) start goes 0, 6, 13 and the loop ends.
    // A file name that holds a semicolon cannot be given.
    for (std::size_t index = 0; start <= value.size(); ++index) {
        std::size_t end = value.find(';', start);
        end = end == std::string::npos ? value.size() : end;
        const std::string part = value.substr(start, end - start);
        start = end + 1;
        if (index == 0) {
            option.path = part;
        } else if (part.rfind("type=", 0) == 0) {
            option.type = part.substr(5);
        } else if (part.rfind("name=", 0) == 0) {
            option.name = part.substr(5);
        } else {
            throw UsageError("--attach " + value + ": expected FILE[;type=TYPE][;name=NAME]");
        }
    }
    if (option.path.empty()) {
        throw UsageError("--attach " + value + ": the file name is missing");
    }
    return option;
}

std::string JoinedAddresses(const CArguments& arguments, const char* option) {
    std::string list;
    for (const std::string& value : arguments.Values(option)) {
        // Two values "a" and "b" give "a; b"; with no value the list stays empty.
        list += (list.empty() ? "" : "; ") + value;
    }
    return list;
}

bool NamesAnAddress(const std::string& list) {
    // A list of separators and blanks alone, such as " ; ,", names nobody, and neither does an
    // empty one.
    return list.find_first_not_of(" \t;,") != std::string::npos;
}

bool BodyFromStandardInput(const CArguments& arguments) {
    // isatty gives 0 for a pipe or a redirected file, so the body is then taken from there; at a
    // terminal the command does not wait for typing.
    return !arguments.Has("text") && !arguments.Has("text-file") && !arguments.Has("html-file") &&
           !arguments.Has("raw") && isatty(STDIN_FILENO) == 0;
}

void CheckMessageOptions(const CArguments& arguments) {
    if (arguments.Has("text") && arguments.Has("text-file")) {
        throw UsageError("give --text or --text-file, not both");
    }
    // Counts the options given as "-", since standard input can be read to its end only once.
    int fromInput = 0;
    for (const char* option : {"text-file", "html-file", "raw"}) {
        if (arguments.Has(option)) {
            CheckReadable(option, arguments.Value(option));
            fromInput += arguments.Value(option) == "-" ? 1 : 0;
        }
    }
    if (fromInput > 1) {
        throw UsageError("standard input can give only one of --text-file, --html-file and --raw");
    }
    for (const std::string& value : arguments.Values("attach")) {
        CheckReadable("attach", ParseAttachmentOption(value).path);
    }
}

namespace {

void AddCustomHeaders(CDispatchObject& message, const CArguments& arguments) {
    for (const std::string& line : arguments.Values("header")) {
        COwnedVariant argument(line);
        message.Call("AddCustomHeader", {argument.Get()});
    }
}

void AddTexts(CDispatchObject& message, const CArguments& arguments) {
    if (arguments.Has("text-file")) {
        message.Put("Text", ReadTextFile("text-file", arguments.Value("text-file")));
    } else if (arguments.Has("text")) {
        message.Put("Text", arguments.Value("text"));
    } else if (BodyFromStandardInput(arguments)) {
        // The option's name serves only for error texts here; "-" is what selects standard input.
        message.Put("Text", ReadTextFile("text-file", "-"));
    }
    if (arguments.Has("html-file")) {
        message.Put("TextHTML", ReadTextFile("html-file", arguments.Value("html-file")));
    }
}

// AddAttachment, or AddAttachmentAs (IMessage2) for a type or name of the user's choice.
void AddAttachments(CDispatchObject& message, const CArguments& arguments) {
    for (const std::string& value : arguments.Values("attach")) {
        const SAttachmentOption option = ParseAttachmentOption(value);
        const bool chosen = !option.type.empty() || !option.name.empty();
        // Asked only when a type or name was given, so plain attachments do not depend on the
        // later member. The throw stands outside the try, so its usage status is kept.
        if (chosen && !message.Has("AddAttachmentAs")) {
            throw UsageError("--attach " + value +
                             ": type= and name= need a component with AddAttachmentAs (IMessage2)");
        }
        COwnedVariant path(option.path);
        COwnedVariant name(option.name);
        COwnedVariant type(option.type);
        try {
            if (chosen) {
                message.Call("AddAttachmentAs", {path.Get(), name.Get(), type.Get()});
            } else {
                message.Call("AddAttachment", {path.Get()});
            }
        } catch (const CFailure& failure) {
            // Thrown anew so that the text names the attachment.
            throw MailFailure("--attach " + value +
                              ": the component refused the file: " + failure.what());
        }
    }
}

}  // namespace

// The header fields first, the character set before the texts (parts made later copy it).
void ComposeMessage(CDispatchObject& message, const CArguments& arguments,
                    const std::string& from) {
    message.Put("CharSet", arguments.Value("charset", "utf-8"));
    message.Put("Sender", from);
    message.Put("Recipients", JoinedAddresses(arguments, "to"));
    message.Put("RecipientsCC", JoinedAddresses(arguments, "cc"));
    message.Put("RecipientsBCC", JoinedAddresses(arguments, "bcc"));
    message.Put("Subject", arguments.Value("subject"));
    // With --read-receipt and no --reply-to, the sender's address is put as the reply address.
    if (arguments.Has("reply-to") || arguments.Has("read-receipt")) {
        // The confirmation goes to the reply address, so it must be set before the request.
        message.Put("ReplyTo", arguments.Value("reply-to", from));
    }
    if (arguments.Has("read-receipt")) {
        message.Put("RequestReadConfirm", LONG{1});
    }
    if (arguments.Has("priority")) {
        message.Put("PriorityLevel", arguments.Number("priority", Highest, Lowest, Normal));
    }
    AddCustomHeaders(message, arguments);
    AddTexts(message, arguments);
    AddAttachments(message, arguments);
}

}  // namespace corvelin::cli
