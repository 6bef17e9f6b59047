// corvelin send: composes a Message from the options (or takes an existing one with --raw) and
// sends it with SMTP.Send, prints it or saves it.
#include <cstdio>
#include <string>

#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/FileText.h"
#include "tools/corvelin/MessageOptions.h"
#include "tools/corvelin/Progress.h"
#include "tools/corvelin/RecipientList.h"
#include "tools/corvelin/SaveMessage.h"
#include "tools/corvelin/SessionCall.h"
#include "tools/corvelin/SessionOptions.h"
#include "tools/corvelin/SessionTrace.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

// Turns one command line into a message that is saved, printed or sent. Run drives it: it settles
// the sender and whether the envelope may differ from the message, has Check refuse a bad command
// line, composes or loads the message, signs it, and then writes it out or passes it to Send. Send
// fills an SDelivery and gives it to SendOnce for a single server, or to SendToExchangers for one
// connection a recipient domain. Problems travel as exceptions, so a step that fails keeps the
// later ones from running.
const SProtocol SMTP_PROTOCOL{"send", "SMTP", 25, 587, 465, "TimeoutMS", 60000, false, "", false};
constexpr LONG MX_PORT = 25;

// Built on the first call and kept until the program ends, so the returned reference stays good.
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

// The closing line repeats the ports and the time-out of SMTP_PROTOCOL (25, 587, 465 and 60000
// ms), so a change to either place has to be made in both.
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
    "                          envelope unless --from, --to, --cc or --bcc do (with a component\n"
    "                          that offers ISMTPEnvelope); it goes out as it is, its line\n"
    "                          ends made CR LF (a component without SendAsLoaded writes it\n"
    "                          anew from what it reads)\n"
    "  --print                 write the message to standard output instead of sending it\n"
    "  --save FILE|-           save the message to FILE (- standard output); without a server,\n"
    "                          only save it\n"
    "  --mx                    deliver straight to each recipient domain's mail exchanger,\n"
    "                          port 25, one connection a domain (several domains need a\n"
    "                          component that offers ISMTPEnvelope)\n"
    "  --dkim-domain D, --dkim-selector S, --dkim-key FILE\n"
    "                          sign the message with DKIM for domain D (the sender's or a\n"
    "                          parent of it), the key's record at S._domainkey.D, and the\n"
    "                          PEM private key in FILE (RSA or Ed25519); all three together\n"
    "Port 25 unless given; 587 with --starttls, 465 with --tls. Times out after 60000 ms.\n";

std::string Help() {
    return std::string(HELP_TOP) + std::string(SESSION_HELP);
}

std::string AllRecipients(const CArguments& arguments) {
    return JoinedAddresses(arguments, "to") + "; " + JoinedAddresses(arguments, "cc") + "; " +
           JoinedAddresses(arguments, "bcc");
}

// Judges the joined text rather than the presence of an option.
bool RecipientsGiven(const CArguments& arguments) {
    return NamesAnAddress(AllRecipients(arguments));
}

// Whether the command sends (rather than only prints or saves).
bool Sending(const CArguments& arguments, const SSessionSettings& settings) {
    // --print wins over a server: with both, the message is written out and no connection is made.
    return !arguments.Has("print") && (!settings.host.empty() || arguments.Has("mx"));
}

// Whether the component lets the envelope differ from the message (ISMTPEnvelope).
// (An object that cannot be made is told of where the message is made.)
bool OffersEnvelope() {
    // Asks a throwaway SMTP object whether it has the member.
    try {
        return CDispatchObject::Create("Corvelin.SMTP").Has("EnvelopeRecipients");
    } catch (const CFailure&) {
        return false;
    }
}

// With envelope true, --from, --to, --cc and --bcc pass, because Send then puts them into the
// envelope and leaves the message alone; the other options listed here are refused either way.
void CheckRaw(const CArguments& arguments, bool envelope) {
    for (const char* option : {"from", "to", "cc", "bcc", "subject", "text", "text-file",
                               "html-file", "attach", "header", "priority", "reply-to"}) {
        const bool envelopeOption =
            std::string_view(option) == "from" || std::string_view(option) == "to" ||
            std::string_view(option) == "cc" || std::string_view(option) == "bcc";
        if (arguments.Has(option) && !(envelope && envelopeOption)) {
            throw UsageError(std::string("--raw sends the message as it is: --") + option +
                             " cannot change it");
        }
    }
}

// Everything that can be wrong with the command line is found before anything is done.
// envelope: the component offers ISMTPEnvelope and the message is to be sent.
void Check(const CArguments& arguments, const SSessionSettings& settings, const std::string& from,
           bool envelope) {
    if (!arguments.Operands().empty()) {
        throw UsageError("unexpected operand \"" + arguments.Operands()[0] + "\"");
    }
    // Without a server or --mx the command still has a use as long as it writes the message
    // somewhere.
    const bool sending = Sending(arguments, settings);
    if (!sending && !arguments.Has("save") && !arguments.Has("print")) {
        throw UsageError("--server is required (or --save or --print to only write the message)");
    }
    if (arguments.Has("mx") && arguments.Has("server")) {
        throw UsageError("give --server or --mx, not both");
    }
    if (arguments.Has("raw")) {
        CheckRaw(arguments, envelope);
    } else {
        // from already includes the fallback to the account's sender that Run looked up, so it is
        // empty only when neither gave one.
        if (from.empty()) {
            throw UsageError("--from is required");
        }
        // A message that is merely saved or printed may go without recipients.
        if (sending && !RecipientsGiven(arguments)) {
            throw UsageError("no recipient: give --to, --cc or --bcc");
        }
    }
    // Counts the domains the options name. With --raw and no recipient options they are not known
    // until the message is loaded, so SendToExchangers counts again.
    if (arguments.Has("mx") && !envelope && RecipientsGiven(arguments) &&
        ByDomain(AddressesOf(AllRecipients(arguments))).size() != 1) {
        throw UsageError("--mx sends to one domain's exchanger: give recipients of one domain");
    }
    CheckMessageOptions(arguments);
    // The result is dropped: the call is made here for its check, ahead of any work on the
    // message.
    arguments.Number("priority", Highest, Lowest, Normal);
    // Comparing the first option with each of the others accepts all three or none. With
    // --dkim-key alone, domain is false and Has("dkim-key") is true, so the two differ and the
    // command is refused.
    const bool domain = arguments.Has("dkim-domain");
    if (domain != arguments.Has("dkim-selector") || domain != arguments.Has("dkim-key")) {
        throw UsageError("--dkim-domain, --dkim-selector and --dkim-key go together");
    }
}

// The signature covers the message as saved, printed and sent.
void Sign(CDispatchObject& message, const CArguments& arguments) {
    // Testing one option is enough, since Check has made sure the three come together. Run calls
    // this once the content is in place and before the first output.
    if (arguments.Has("dkim-domain")) {
        message.Put("DKIMDomain", arguments.Value("dkim-domain"));
        message.Put("DKIMSelector", arguments.Value("dkim-selector"));
        message.Put("DKIMKeyFile", arguments.Value("dkim-key"));
        message.Put("DKIMSign", LONG{1});
    }
}

// The envelope's sender and recipients; "" for the message's own.
struct SDelivery {
    std::string from;
    std::string recipients;
    // --raw: the message goes out as the text it was read from, where the component can.
    bool asLoaded = false;
};

std::string Joined(const std::vector<std::string>& addresses) {
    std::string list;
    for (const std::string& address : addresses) {
        list += (list.empty() ? "" : ", ") + address;
    }
    return list;
}

// The recipients the envelope names: the options' with --raw, else the message's.
std::vector<std::string> EnvelopeAddresses(CDispatchObject& message, const CArguments& arguments) {
    // Recipient options given with --raw replace the message's own recipients as a whole; they are
    // not added to them.
    if (arguments.Has("raw") && RecipientsGiven(arguments)) {
        return AddressesOf(AllRecipients(arguments));
    }
    // A composed message is asked as well, so the envelope follows what the message holds. Fields
    // that are empty leave empty entries, which AddressesOf skips.
    return AddressesOf(message.GetText("Recipients") + ";" + message.GetText("RecipientsCC") + ";" +
                       message.GetText("RecipientsBCC"));
}

// One connection: the settings' server, the delivery's envelope when it names one.
void SendOnce(CDispatchObject& message, const SSessionSettings& settings,
              const SDelivery& delivery) {
    // A new object for each connection, so one domain's envelope cannot carry over into the next
    // domain's session.
    CDispatchObject smtp = CDispatchObject::Create("Corvelin.SMTP");
    ApplySessionSettings(smtp, settings, SMTP_PROTOCOL, "send");
    // An empty value is not put at all, which also spares a component without ISMTPEnvelope a
    // property it does not know.
    if (!delivery.from.empty()) {
        smtp.Put("EnvelopeFrom", delivery.from);
    }
    if (!delivery.recipients.empty()) {
        smtp.Put("EnvelopeRecipients", delivery.recipients);
    }
    // Asked for first, because a component may lack the property; it then writes the message anew.
    if (delivery.asLoaded && smtp.Has("SendAsLoaded")) {
        smtp.Put("SendAsLoaded", LONG{VARIANT_TRUE});
    }
    // Declared after smtp and therefore destroyed before it, so the object it refers to still
    // exists when the trace ends, also when the call below throws.
    CSessionTrace trace(smtp, settings, "send");
    CProgress progress;
    if (progress.Enabled()) {
        // GetSize renders the whole message: worth it only for a person watching.
        progress.Show("sending " + std::to_string(message.Call("GetSize").Number()) + " bytes to " +
                      settings.Where() + " ...");
    }
    // Owns the variant whose pointer goes into the call, so it has to live until CallSession
    // returns.
    COwnedVariant argument(message.Get());
    CallSession(smtp, "Send", {argument.Get()}, settings, SMTP_PROTOCOL, "LastCommandResponse");
    progress.Clear();
}

// The lowest-preference exchanger of domain, through SMTP.GetMX.
std::string Exchanger(CDispatchObject& lookup, const std::string& domain) {
    COwnedVariant name(domain);
    const std::string exchanger = lookup.CallText("GetMX", {name.Get()});
    // No exchanger is thrown as a connection failure, so with several domains it counts as one
    // missed domain like a failed delivery.
    if (exchanger.empty()) {
        throw CFailure(EXIT_CONNECT, "host not found: no mail exchanger for " + domain);
    }
    return exchanger;
}

// --mx: one connection a recipient domain, to its exchanger. With several domains (which needs
// ISMTPEnvelope) each one's failure is told and the others are still tried; the run then fails
// with the first failure's status.
void SendToExchangers(CDispatchObject& message, const SSessionSettings& settings,
                      const CArguments& arguments, SDelivery delivery, bool envelope) {
    const CDomainGroups groups = ByDomain(EnvelopeAddresses(message, arguments));
    // Without ISMTPEnvelope a connection cannot be limited to some of the recipients, so the
    // message must name exactly one domain. This catches a --raw message, whose recipients Check
    // could not see.
    if (groups.size() != 1 && !envelope) {
        throw UsageError("--mx sends to one domain's exchanger: the message names " +
                         std::to_string(groups.size()) + " domains");
    }
    CDispatchObject lookup = CDispatchObject::Create("Corvelin.SMTP");
    int status = EXIT_OK;
    std::vector<std::string> missed;
    for (const auto& [domain, addresses] : groups) {
        // An address without "@" has the domain "", for which no exchanger can be looked up.
        if (domain.empty()) {
            throw UsageError("--mx needs addresses with a domain, not \"" + addresses[0] + "\"");
        }
        // A copy for each domain, as host and port change; the caller's settings stay as they
        // were.
        SSessionSettings each = settings;
        // settings.port is used only when --port was given, as it may otherwise hold a default
        // meant for a submission server, such as 587.
        each.port = arguments.Has("port") ? settings.port : MX_PORT;
        // Left empty without ISMTPEnvelope, which makes SendOnce use the message's own recipients;
        // they are all of this one domain by the check above.
        delivery.recipients = envelope ? Joined(addresses) : std::string();
        // Covers the lookup as well as the delivery, so a domain whose exchanger is not found does
        // not stop the others.
        try {
            each.host = Exchanger(lookup, domain);
            SendOnce(message, each, delivery);
        } catch (const CFailure& failure) {
            // With a single domain the failure goes on unchanged, keeping its own text and status
            // instead of becoming a summary.
            if (groups.size() == 1) {
                throw;
            }
            std::fprintf(stderr, "corvelin send: %s: %s\n", domain.c_str(), failure.what());
            // Keeps the status of the first failure: if the first domain ends with EXIT_CONNECT
            // and the third with EXIT_REFUSED, the run ends with EXIT_CONNECT.
            status = status == EXIT_OK ? failure.ExitStatus() : status;
            missed.push_back(domain);
            continue;
        }
        // The shorter format leaves the domain argument unused, which printf allows.
        std::printf(groups.size() == 1 ? "sent to %s\n" : "sent to %s for %s\n",
                    each.Where().c_str(), domain.c_str());
    }
    // Reached after each domain had its turn; two misses out of three read "not delivered to
    // x.test, y.test (2 of 3 domains)".
    if (!missed.empty()) {
        throw CFailure(status, "not delivered to " + Joined(missed) + " (" +
                                   std::to_string(missed.size()) + " of " +
                                   std::to_string(groups.size()) + " domains)");
    }
}

void Send(CDispatchObject& message, const SSessionSettings& settings, const CArguments& arguments,
          bool envelope) {
    SDelivery delivery;
    delivery.asLoaded = arguments.Has("raw");
    // Without --raw the delivery stays empty, since the options are already in the composed
    // message.
    if (arguments.Has("raw") && envelope) {
        const std::vector<std::string> from = AddressesOf(arguments.Value("from"));
        delivery.from = from.empty() ? std::string() : from.front();
        delivery.recipients =
            RecipientsGiven(arguments) ? Joined(EnvelopeAddresses(message, arguments)) : "";
    }
    // Check could not find this out, because the recipients may stand in the message, which is
    // loaded after it ran.
    if (arguments.Has("raw") && EnvelopeAddresses(message, arguments).empty()) {
        throw UsageError(envelope ? "no recipient: the message names none; give --to, --cc or --bcc"
                                  : "no recipient: the message names none");
    }
    // SendToExchangers sets the recipients anew for each domain, so of the delivery filled above
    // it keeps the sender and asLoaded.
    if (arguments.Has("mx")) {
        SendToExchangers(message, settings, arguments, delivery, envelope);
        return;
    }
    SendOnce(message, settings, delivery);
    std::printf("sent to %s\n", settings.Where().c_str());
}

int Run(const CArguments& arguments) {
    const SSessionSettings settings = ReadSessionSettings(arguments, SMTP_PROTOCOL, false);
    const std::string from = arguments.Value("from", settings.account.Value("from"));
    // The order matters: OffersEnvelope creates an SMTP object, which a run that only saves or
    // prints does not need.
    const bool envelope = Sending(arguments, settings) && OffersEnvelope();
    Check(arguments, settings, from, envelope);
    CDispatchObject message = CDispatchObject::Create("Corvelin.Message");
    if (arguments.Has("raw")) {
        COwnedVariant text(ReadTextFile("raw", arguments.Value("raw")));
        message.Call("PutRaw", {text.Get()});
    } else {
        ComposeMessage(message, arguments, from);
    }
    // Has to come after the content is set and before saving, so that the file, the printout and
    // the sent message are signed alike.
    Sign(message, arguments);
    // Saving comes before sending, so a file that cannot be written ends the run with nothing
    // sent.
    if (arguments.Has("save")) {
        if (arguments.Value("save") == "-") {
            WriteFileBytes("-", message.CallText("GetRaw"));
        } else {
            SaveMessage(message, arguments.Value("save"));
        }
    }
    if (arguments.Has("print")) {
        WriteFileBytes("-", message.CallText("GetRaw"));
    } else if (Sending(arguments, settings)) {
        Send(message, settings, arguments, envelope);
    }
    return EXIT_OK;
}

}  // namespace

// help is declared before command because command is initialised from it; both are made on the
// first call and last until the program ends.
const SSubcommand& SendCommand() {
    static const std::string help = Help();
    static const SSubcommand command{"send", "compose a message and send it through SMTP", help,
                                     Options(), Run};
    return command;
}

}  // namespace corvelin::cli
