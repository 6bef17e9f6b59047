// corvelin send: composes a Message from the options and sends it with SMTP.Send.
#include <cstdio>
#include <string>

#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/FileText.h"
#include "tools/corvelin/MessageFile.h"
#include "tools/corvelin/Password.h"
#include "tools/corvelin/Progress.h"
#include "tools/corvelin/ServerAddress.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

constexpr SOption OPTIONS[] = {
    {"server"},    {"from"},
    {"to"},        {"cc"},
    {"bcc"},       {"subject"},
    {"text"},      {"text-file"},
    {"html-file"}, {"attach", true, true},
    {"priority"},  {"read-receipt", false, false},
    {"reply-to"},  {"header", true, true},
    {"charset"},   {"login"},
    {"user"},      {"timeout"},
    {"save"},      {"dkim-domain"},
    {"dkim-key"},  {"dkim-selector"},
};

constexpr std::string_view HELP =
    "usage: corvelin send --server HOST[:PORT] --from ADDR --to LIST [OPTION]...\n"
    "Composes a message and sends it through an SMTP server.\n"
    "  --server HOST[:PORT]    the SMTP server (port 25 unless given)\n"
    "  --from ADDR             the sender: an address, or \"Name <address>\"\n"
    "  --to LIST               the recipients, separated by \";\" or \",\"\n"
    "  --cc LIST, --bcc LIST   copy and blind-copy recipients\n"
    "  --subject TEXT          the subject\n"
    "  --text TEXT             the plain text, or --text-file FILE to take it from a file\n"
    "  --html-file FILE        an HTML text beside the plain one\n"
    "  --attach FILE           attach a file (again for each further file)\n"
    "  --priority N            1 (highest) to 5 (lowest)\n"
    "  --read-receipt          ask for a read confirmation, to --reply-to or else the sender\n"
    "  --reply-to ADDR         where replies go\n"
    "  --header LINE           add a header line, \"Name: value\" (again for each line)\n"
    "  --charset NAME          the character set of the texts as given (default utf-8)\n"
    "  --login METHOD          log in first: cram-md5, login or login-plain; needs --user\n"
    "  --user NAME             the login name; the password comes from CORVELIN_PASSWORD,\n"
    "                          else from a prompt on the terminal\n"
    "  --timeout MS            how long to wait for each reply (default 60000)\n"
    "  --save FILE             save the message to FILE too; without --server, only save it\n"
    "  --dkim-domain D, --dkim-selector S, --dkim-key FILE\n"
    "                          sign the message with DKIM for domain D (the sender's or a\n"
    "                          parent of it), the key's record at S._domainkey.D, and the\n"
    "                          PEM private key in FILE (RSA or Ed25519); all three together\n";

LONG LoginMethod(const std::string& name) {
    if (name == "cram-md5") {
        return CramMD5Method;
    }
    if (name == "login") {
        return AuthLoginMethod;
    }
    if (name == "login-plain") {
        return LoginPlainMethod;
    }
    throw UsageError("--login takes cram-md5, login or login-plain, not \"" + name + "\"");
}

// Everything that can be wrong with the command line is found before anything is done.
void Check(const CArguments& arguments) {
    if (!arguments.Operands().empty()) {
        throw UsageError("unexpected operand \"" + arguments.Operands()[0] + "\"");
    }
    if (!arguments.Has("server") && !arguments.Has("save")) {
        throw UsageError("--server is required (or --save to only save the message)");
    }
    if (arguments.Has("server")) {
        ParseServerAddress(arguments.Value("server"), 25);
    }
    arguments.Required("from");
    arguments.Required("to");
    if (arguments.Has("text") && arguments.Has("text-file")) {
        throw UsageError("give --text or --text-file, not both");
    }
    if (arguments.Has("login") != arguments.Has("user")) {
        throw UsageError("--login and --user go together");
    }
    if (arguments.Has("login")) {
        LoginMethod(arguments.Value("login"));
    }
    const bool domain = arguments.Has("dkim-domain");
    if (domain != arguments.Has("dkim-selector") || domain != arguments.Has("dkim-key")) {
        throw UsageError("--dkim-domain, --dkim-selector and --dkim-key go together");
    }
    arguments.Number("priority", Highest, Lowest, Normal);
    arguments.Number("timeout", 1, 0x7FFFFFFF, 60000);
}

// The header fields first, the character set before the texts (parts made later copy it).
void Compose(CDispatchObject& message, const CArguments& arguments) {
    message.Put("CharSet", arguments.Value("charset", "utf-8"));
    message.Put("Sender", arguments.Value("from"));
    message.Put("Recipients", arguments.Value("to"));
    message.Put("RecipientsCC", arguments.Value("cc"));
    message.Put("RecipientsBCC", arguments.Value("bcc"));
    message.Put("Subject", arguments.Value("subject"));
    if (arguments.Has("reply-to") || arguments.Has("read-receipt")) {
        // The confirmation goes to the reply address, so it must be set before the request.
        message.Put("ReplyTo", arguments.Value("reply-to", arguments.Value("from")));
    }
    if (arguments.Has("read-receipt")) {
        message.Put("RequestReadConfirm", LONG{1});
    }
    if (arguments.Has("priority")) {
        message.Put("PriorityLevel", arguments.Number("priority", Highest, Lowest, Normal));
    }
    for (const std::string& line : arguments.Values("header")) {
        CVariant argument(line);
        message.Call("AddCustomHeader", {argument.Get()});
    }
    if (arguments.Has("text-file")) {
        message.Put("Text", ReadTextFile("text-file", arguments.Value("text-file")));
    } else if (arguments.Has("text")) {
        message.Put("Text", arguments.Value("text"));
    }
    if (arguments.Has("html-file")) {
        message.Put("TextHTML", ReadTextFile("html-file", arguments.Value("html-file")));
    }
    for (const std::string& file : arguments.Values("attach")) {
        CVariant argument(file);
        try {
            message.Call("AddAttachment", {argument.Get()});
        } catch (const CFailure& failure) {
            throw MailFailure("--attach " + file + ": " + failure.what());
        }
    }
}

// The signature covers the message as saved and as sent.
void Sign(CDispatchObject& message, const CArguments& arguments) {
    if (arguments.Has("dkim-domain")) {
        message.Put("DKIMDomain", arguments.Value("dkim-domain"));
        message.Put("DKIMSelector", arguments.Value("dkim-selector"));
        message.Put("DKIMKeyFile", arguments.Value("dkim-key"));
        message.Put("DKIMSign", LONG{1});
    }
}

void Send(CDispatchObject& message, const CArguments& arguments) {
    const SServerAddress server = ParseServerAddress(arguments.Value("server"), 25);
    CDispatchObject smtp = CDispatchObject::Create("Corvelin.SMTP");
    smtp.Put("ServerAddr", server.host);
    smtp.Put("ServerPort", server.port);
    smtp.Put("TimeoutMS", arguments.Number("timeout", 1, 0x7FFFFFFF, 60000));
    if (arguments.Has("login")) {
        const std::string user = arguments.Value("user");
        smtp.Put("LoginMethod", LoginMethod(arguments.Value("login")));
        smtp.Put("Username", user);
        smtp.Put("Password", ReadPassword("Password for " + user + " at " + server.host + ": "));
    }
    const std::string where = server.host + ":" + std::to_string(server.port);
    CProgress progress;
    if (progress.Enabled()) {
        // GetSize renders the whole message: worth it only for a person watching.
        progress.Show("sending " + std::to_string(message.Call("GetSize").Number()) + " bytes to " +
                      where + " ...");
    }
    CVariant argument(message.Get());
    smtp.Call("Send", {argument.Get()});
    progress.Clear();
    std::printf("sent to %s\n", where.c_str());
}

int Run(const CArguments& arguments) {
    Check(arguments);
    CDispatchObject message = CDispatchObject::Create("Corvelin.Message");
    Compose(message, arguments);
    Sign(message, arguments);
    if (arguments.Has("save")) {
        SaveMessage(message, arguments.Value("save"));
    }
    if (arguments.Has("server")) {
        Send(message, arguments);
    }
    return EXIT_OK;
}

}  // namespace

const SSubcommand& SendCommand() {
    static const SSubcommand command{"send", "compose a message and send it through SMTP", HELP,
                                     OPTIONS, Run};
    return command;
}

}  // namespace corvelin::cli
