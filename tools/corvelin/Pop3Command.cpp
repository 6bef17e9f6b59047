// corvelin pop3: lists, reads and deletes the messages of a mailbox through the POP3 object.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/corvelin/AttachmentFiles.h"
#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/FileText.h"
#include "tools/corvelin/MessageReport.h"
#include "tools/corvelin/Progress.h"
#include "tools/corvelin/SessionCall.h"
#include "tools/corvelin/SessionOptions.h"
#include "tools/corvelin/SessionTrace.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

// Longer than the object's own 2000 ms: servers delay their answer to a failed login (Dovecot
// by 2 s and more), and a shorter wait would hide the server's reason behind a time-out.
constexpr LONG DEFAULT_TIMEOUT_MS = 30000;

const SProtocol POP3_PROTOCOL{
    "pop3", "POP3", 110, 110, 995, "Timeout", DEFAULT_TIMEOUT_MS, true, "USER and PASS", false};

const std::vector<SOption>& Options() {
    static const std::vector<SOption> options = WithSessionOptions({{"save"}, {"attachments"}});
    return options;
}

constexpr std::string_view HELP_TOP =
    "usage: corvelin pop3 --server HOST[:PORT] --user NAME [OPTION]... ACTION\n"
    "Reads a POP3 mailbox (port 110 unless given; 995 with --tls). It logs in with USER and\n"
    "PASS unless --login names a mechanism. ACTION is one of:\n"
    "  list                 each message's number and size in bytes\n"
    "  uidl                 each message's number and unique id\n"
    "  header N             the header fields of message N\n"
    "  get N [--save FILE|-] [--attachments DIR]\n"
    "                       message N: its text on standard output, or saved to FILE; with\n"
    "                       --attachments its attachments saved into DIR\n"
    "  delete N...          delete these messages: all of them, or none when one fails\n"
    "Times out after 30000 ms unless --timeout says otherwise.\n";

std::string Help() {
    return std::string(HELP_TOP) + std::string(SESSION_HELP);
}

// The mailbox, connected and logged in, quit when the session ends.
class CSession {
public:
    explicit CSession(const SSessionSettings& settings)
        : m_pop3(CDispatchObject::Create("Corvelin.POP3")), m_trace(m_pop3, settings, "pop3") {
        ApplySessionSettings(m_pop3, settings, POP3_PROTOCOL, "pop3");
        CallSession(m_pop3, "Connect", {}, settings, POP3_PROTOCOL, "GetLastCommandResponse");
        m_count = m_pop3.Call("GetMessageCount").Number();
    }
    ~CSession() {
        try {
            m_pop3.Call("Disconnect");
        } catch (const CFailure&) {
            // Disconnect reports nothing; a failure here leaves nothing to tell.
        }
    }
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    CDispatchObject& Pop3() { return m_pop3; }
    LONG Count() const { return m_count; }
    // Fails unless the mailbox holds message number.
    void CheckNumber(LONG number) const {
        if (number > m_count) {
            throw MailFailure("there is no message " + std::to_string(number) +
                              " (the mailbox holds " + std::to_string(m_count) + ")");
        }
    }
    std::string LastResponse() { return m_pop3.CallText("GetLastCommandResponse"); }
    // Why the last command failed: the server's reply, which is empty when none came.
    std::string Reason() {
        const std::string response = LastResponse();
        return response.empty() ? "no reply" : response;
    }

private:
    CDispatchObject m_pop3;
    // Written when the session has ended (after the logout), or when it failed to start.
    CSessionTrace m_trace;
    LONG m_count = 0;
};

LONG MessageNumber(const std::string& text) {
    LONG number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 1) {
        throw UsageError("\"" + text + "\" is no message number (1, 2, ...)");
    }
    return number;
}

// The object tells of a failed LIST or UIDL only through the value (0, an empty id) and its last
// failing reply, which is empty before: a session fails on its first failure.
void List(CSession& session, const char* member, const char* what) {
    for (LONG number = 1; number <= session.Count(); ++number) {
        COwnedVariant argument(number);
        const std::string value = session.Pop3().CallText(member, {argument.Get()});
        if (value.empty() || !session.LastResponse().empty()) {
            throw MailFailure(std::string("cannot read the ") + what +
                              " of the messages: " + session.Reason());
        }
        std::printf("%ld %s\n", static_cast<long>(number), value.c_str());
    }
}

// Message number as a new Message object from Retrieve or RetrieveHeader.
CDispatchObject Fetch(CSession& session, LONG number, const char* member) {
    session.CheckNumber(number);
    COwnedVariant argument(number);
    COwnedVariant result = session.Pop3().Call(member, {argument.Get()});
    IDispatch* object = result.Object();
    if (object == nullptr) {
        throw MailFailure("cannot retrieve message " + std::to_string(number) + ": " +
                          session.Reason());
    }
    object->AddRef();
    return CDispatchObject(object);
}

// The message's text as the server holds it, the line end of its last line included.
std::string ServedText(CDispatchObject& message) {
    return message.CallText("GetRaw");
}

void Get(CSession& session, LONG number, const CArguments& arguments) {
    session.CheckNumber(number);
    COwnedVariant argument(number);
    const LONG size = session.Pop3().Call("GetMessageSize", {argument.Get()}).Number();
    CProgress progress;
    progress.Show("retrieving message " + std::to_string(number) + " (" + std::to_string(size) +
                  " bytes) ...");
    CDispatchObject message = Fetch(session, number, "Retrieve");
    progress.Clear();
    if (arguments.Has("save")) {
        WriteFileBytes(arguments.Value("save"), ServedText(message));
        if (arguments.Value("save") != "-") {
            std::printf("saved %s\n", arguments.Value("save").c_str());
        }
    }
    if (arguments.Has("attachments")) {
        SaveAttachments(message, arguments.Value("attachments"));
    }
    if (!arguments.Has("save") && !arguments.Has("attachments")) {
        const std::string text = ServedText(message);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

// All or nothing: after each DELE the count that STAT reports must drop by one (RFC 1939 §5:
// messages marked as deleted are not counted); when it does not, RSET takes back the marks.
void Delete(CSession& session, std::vector<LONG> numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    session.CheckNumber(numbers.back());
    LONG expected = session.Count();
    for (const LONG number : numbers) {
        COwnedVariant argument(number);
        session.Pop3().Call("Delete", {argument.Get()});
        if (session.Pop3().Call("GetMessageCount").Number() != --expected) {
            const std::string response = session.Reason();
            session.Pop3().Call("Reset");
            throw MailFailure("cannot delete message " + std::to_string(number) + ": " + response +
                              " (nothing was deleted)");
        }
    }
    for (const LONG number : numbers) {
        std::printf("deleted %ld\n", static_cast<long>(number));
    }
}

// The action and its numbers, checked before anything is done.
std::vector<LONG> ActionNumbers(const CArguments& arguments, const std::string& action) {
    const std::vector<std::string>& operands = arguments.Operands();
    const bool listing = action == "list" || action == "uidl";
    if (action == "delete" ? operands.size() < 2 : operands.size() != (listing ? 1u : 2u)) {
        throw UsageError("\"" + action + "\" takes " +
                         (listing              ? "no number"
                          : action == "delete" ? "one or more message numbers"
                                               : "one message number N"));
    }
    if ((arguments.Has("save") || arguments.Has("attachments")) && action != "get") {
        throw UsageError("--save and --attachments go with \"get\"");
    }
    std::vector<LONG> numbers;
    for (std::size_t i = 1; i < operands.size(); ++i) {
        numbers.push_back(MessageNumber(operands[i]));
    }
    return numbers;
}

int Run(const CArguments& arguments) {
    const SSessionSettings settings = ReadSessionSettings(arguments, POP3_PROTOCOL, true);
    if (settings.user.empty()) {
        throw UsageError("--user is required");
    }
    if (arguments.Operands().empty()) {
        throw UsageError("give an ACTION: list, uidl, header, get or delete");
    }
    const std::string action = arguments.Operands()[0];
    if (action != "list" && action != "uidl" && action != "header" && action != "get" &&
        action != "delete") {
        throw UsageError("unknown action \"" + action + "\"");
    }
    const std::vector<LONG> numbers = ActionNumbers(arguments, action);
    CSession session(settings);
    if (action == "list") {
        List(session, "GetMessageSize", "sizes");
    } else if (action == "uidl") {
        List(session, "GetMessageID", "unique ids");
    } else if (action == "header") {
        CDispatchObject message = Fetch(session, numbers[0], "RetrieveHeader");
        PrintFields(message);
    } else if (action == "get") {
        Get(session, numbers[0], arguments);
    } else {
        Delete(session, numbers);
    }
    return EXIT_OK;
}

}  // namespace

const SSubcommand& Pop3Command() {
    static const std::string help = Help();
    static const SSubcommand command{"pop3", "list, read and delete the messages of a mailbox",
                                     help, Options(), Run};
    return command;
}

}  // namespace corvelin::cli
