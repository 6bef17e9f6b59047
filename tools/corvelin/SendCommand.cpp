// corvelin send: composes a Message from the options (or takes an existing one with --raw) and
// sends it with SMTP.Send, prints it or saves it.
#include <cstdio>
#include <set>
#include <string>

#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/FileText.h"
#include "tools/corvelin/MessageOptions.h"
#include "tools/corvelin/Progress.h"
#include "tools/corvelin/SaveMessage.h"
#include "tools/corvelin/SessionCall.h"
#include "tools/corvelin/SessionOptions.h"
#include "tools/corvelin/SessionTrace.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

const SProtocol SMTP_PROTOCOL{"send", "SMTP", 25, 587, 465, "TimeoutMS", 60000, false, "", false};
constexpr LONG MX_PORT = 25;

const std::vector<SOption>& Options() {
    static const std::vector<SOption> options = WithSessionOptions({
        {"from"},
        {"to", true, true},
        {"cc", true, true},
        {"bcc", true, true},
        {"subject"},
        {"text"},
        {"text-file"},
        {"html-file"},
        {"attach", true, true},
        {"priority"},
        {"read-receipt", false, false},
        {"reply-to"},
        {"header", true, true},
        {"charset"},
        {"save"},
        {"print", false, false},
        {"raw"},
        {"mx", false, false},
        {"dkim-domain"},
        {"dkim-key"},
        {"dkim-selector"},
    });
    return options;
}

constexpr std::string_view HELP_TOP =
    "usage: corvelin send --server HOST[:PORT] --from ADDR --to LIST [OPTION]...\n"
    "       corvelin send --raw FILE|- --server HOST[:PORT] [OPTION]...\n"
    "Composes a message and sends it through an SMTP server, prints it or saves it.\n"
    "  --from ADDR             the sender: an address, or \"Name <address>\"\n"
    "  --to LIST               recipients, separated by \";\" or \",\" (again for more)\n"
    "  --cc LIST, --bcc LIST   copy and blind-copy recipients (again for more)\n"
    "  --subject TEXT          the subject\n"
    "  --text TEXT             the plain text, or --text-file FILE (- for standard input);\n"
    "                          without either, standard input when it is not a terminal\n"
    "  --html-file FILE        an HTML text beside the plain one\n"
    "  --attach FILE[;type=TYPE][;name=NAME]\n"
    "                          attach a file, with a content type or name of your choice\n"
    "                          (again for each further file)\n"
    "  --priority N            1 (highest) to 5 (lowest)\n"
    "  --read-receipt          ask for a read confirmation, to --reply-to or else the sender\n"
    "  --reply-to ADDR         where replies go\n"
    "  --header LINE           add a header line, \"Name: value\" (again for each line)\n"
    "  --charset NAME          the character set of the texts as given (default utf-8)\n"
    "  --raw FILE|-            send this existing message; its From, To, Cc and Bcc give the\n"
    "                          envelope (the component writes it anew from what it reads)\n"
    "  --print                 write the message to standard output instead of sending it\n"
    "  --save FILE|-           save the message to FILE (- standard output); without a server,\n"
    "                          only save it\n"
    "  --mx                    deliver to the recipients' domain's mail exchanger, port 25\n"
    "                          (all recipients in one domain)\n"
    "  --dkim-domain D, --dkim-selector S, --dkim-key FILE\n"
    "                          sign the message with DKIM for domain D (the sender's or a\n"
    "                          parent of it), the key's record at S._domainkey.D, and the\n"
    "                          PEM private key in FILE (RSA or Ed25519); all three together\n"
    "Port 25 unless given; 587 with --starttls, 465 with --tls. Times out after 60000 ms.\n";

std::string Help() {
    return std::string(HELP_TOP) + std::string(SESSION_HELP);
}

// The domains of the recipients, lower case.
std::set<std::string> RecipientDomains(const std::string& list) {
    std::set<std::string> domains;
    std::size_t at = 0;
    while ((at = list.find('@', at)) != std::string::npos) {
        std::size_t end = list.find_first_of(">;, \t", at);
        end = end == std::string::npos ? list.size() : end;
        std::string domain = list.substr(at + 1, end - at - 1);
        for (char& c : domain) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        domains.insert(domain);
        at = end;
    }
    return domains;
}

std::string AllRecipients(const CArguments& arguments) {
    return JoinedAddresses(arguments, "to") + "; " + JoinedAddresses(arguments, "cc") + "; " +
           JoinedAddresses(arguments, "bcc");
}

// Everything that can be wrong with the command line is found before anything is done.
void Check(const CArguments& arguments, const SSessionSettings& settings, const std::string& from) {
    if (!arguments.Operands().empty()) {
        throw UsageError("unexpected operand \"" + arguments.Operands()[0] + "\"");
    }
    const bool sending = !arguments.Has("print") && (!settings.host.empty() || arguments.Has("mx"));
    if (!sending && !arguments.Has("save") && !arguments.Has("print")) {
        throw UsageError("--server is required (or --save or --print to only write the message)");
    }
    if (arguments.Has("mx") && arguments.Has("server")) {
        throw UsageError("give --server or --mx, not both");
    }
    if (arguments.Has("raw")) {
        for (const char* option : {"from", "to", "cc", "bcc", "subject", "text", "text-file",
                                   "html-file", "attach", "header", "priority", "reply-to"}) {
            if (arguments.Has(option)) {
                throw UsageError(std::string("--raw sends the message as it is: --") + option +
                                 " cannot change it");
            }
        }
    } else {
        if (from.empty()) {
            throw UsageError("--from is required");
        }
        if (sending && !NamesAnAddress(AllRecipients(arguments))) {
            throw UsageError("no recipient: give --to, --cc or --bcc");
        }
    }
    if (arguments.Has("mx") && !arguments.Has("raw") &&
        RecipientDomains(AllRecipients(arguments)).size() != 1) {
        throw UsageError("--mx sends to one domain's exchanger: give recipients of one domain");
    }
    CheckMessageOptions(arguments);
    arguments.Number("priority", Highest, Lowest, Normal);
    const bool domain = arguments.Has("dkim-domain");
    if (domain != arguments.Has("dkim-selector") || domain != arguments.Has("dkim-key")) {
        throw UsageError("--dkim-domain, --dkim-selector and --dkim-key go together");
    }
}

// The signature covers the message as saved, printed and sent.
void Sign(CDispatchObject& message, const CArguments& arguments) {
    if (arguments.Has("dkim-domain")) {
        message.Put("DKIMDomain", arguments.Value("dkim-domain"));
        message.Put("DKIMSelector", arguments.Value("dkim-selector"));
        message.Put("DKIMKeyFile", arguments.Value("dkim-key"));
        message.Put("DKIMSign", LONG{1});
    }
}

// The exchanger of the recipients' one domain, through SMTP.GetMX.
std::string Exchanger(CDispatchObject& smtp, CDispatchObject& message) {
    const std::string list = message.GetText("Recipients") + ";" + message.GetText("RecipientsCC") +
                             ";" + message.GetText("RecipientsBCC");
    const std::set<std::string> domains = RecipientDomains(list);
    if (domains.size() != 1) {
        throw UsageError("--mx sends to one domain's exchanger: the message names " +
                         std::to_string(domains.size()) + " domains");
    }
    COwnedVariant domain(*domains.begin());
    const std::string exchanger = smtp.CallText("GetMX", {domain.Get()});
    if (exchanger.empty()) {
        throw CFailure(EXIT_CONNECT, "host not found: no mail exchanger for " + *domains.begin());
    }
    return exchanger;
}

void Send(CDispatchObject& message, SSessionSettings settings, const CArguments& arguments) {
    CDispatchObject smtp = CDispatchObject::Create("Corvelin.SMTP");
    if (arguments.Has("mx")) {
        settings.host = Exchanger(smtp, message);
        settings.port = arguments.Has("port") ? settings.port : MX_PORT;
    }
    ApplySessionSettings(smtp, settings, SMTP_PROTOCOL, "send");
    CSessionTrace trace(smtp, settings, "send");
    CProgress progress;
    if (progress.Enabled()) {
        // GetSize renders the whole message: worth it only for a person watching.
        progress.Show("sending " + std::to_string(message.Call("GetSize").Number()) + " bytes to " +
                      settings.Where() + " ...");
    }
    COwnedVariant argument(message.Get());
    CallSession(smtp, "Send", {argument.Get()}, settings, SMTP_PROTOCOL, "LastCommandResponse");
    progress.Clear();
    std::printf("sent to %s\n", settings.Where().c_str());
}

int Run(const CArguments& arguments) {
    const SSessionSettings settings = ReadSessionSettings(arguments, SMTP_PROTOCOL, false);
    const std::string from = arguments.Value("from", settings.account.Value("from"));
    Check(arguments, settings, from);
    CDispatchObject message = CDispatchObject::Create("Corvelin.Message");
    if (arguments.Has("raw")) {
        COwnedVariant text(ReadTextFile("raw", arguments.Value("raw")));
        message.Call("PutRaw", {text.Get()});
    } else {
        ComposeMessage(message, arguments, from);
    }
    Sign(message, arguments);
    if (arguments.Has("save")) {
        if (arguments.Value("save") == "-") {
            WriteFileBytes("-", message.CallText("GetRaw"));
        } else {
            SaveMessage(message, arguments.Value("save"));
        }
    }
    if (arguments.Has("print")) {
        WriteFileBytes("-", message.CallText("GetRaw"));
    } else if (!settings.host.empty() || arguments.Has("mx")) {
        Send(message, settings, arguments);
    }
    return EXIT_OK;
}

}  // namespace

const SSubcommand& SendCommand() {
    static const std::string help = Help();
    static const SSubcommand command{"send", "compose a message and send it through SMTP", help,
                                     Options(), Run};
    return command;
}

}  // namespace corvelin::cli
