// corvelin imap: lists mailboxes, and searches, reads, flags, moves, deletes and stores messages
// through the IMAP object.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/FileText.h"
#include "tools/corvelin/SessionCall.h"
#include "tools/corvelin/SessionFailure.h"
#include "tools/corvelin/SessionOptions.h"
#include "tools/corvelin/SessionTrace.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

// Longer than the object's own 2000 ms: servers delay their answer to a failed login (Dovecot
// by 2 s and more), and a shorter wait would hide the server's reason behind a time-out.
constexpr LONG DEFAULT_TIMEOUT_MS = 30000;

// The values are positional. HELP_TOP repeats the port numbers, the LOGIN default and the 30000 ms
// in plain text, so a change here needs one there too.
const SProtocol IMAP_PROTOCOL{"imap", "IMAP",  143, 143, 993, "Timeout", DEFAULT_TIMEOUT_MS,
                              true,   "LOGIN", true};

// --ca-file and --no-verify are the earlier names of --cafile and --insecure.
const std::vector<SOption>& Options() {
    static const std::vector<SOption> options = WithSessionOptions(
        {{"mailbox"}, {"save"}, {"flags"}, {"remove", false}, {"ca-file"}, {"no-verify", false}});
    return options;
}

constexpr std::string_view HELP_TOP =
    "usage: corvelin imap --server HOST[:PORT] --user NAME [OPTION]... ACTION\n"
    "Works on an IMAP mailbox (port 143 unless given; 993 with --tls). It logs in with LOGIN\n"
    "unless --login names a mechanism. Messages are named by UID. ACTION is one of:\n"
    "  list                   the mailboxes, one name a line\n"
    "  select                 the message count and UIDVALIDITY of the mailbox\n"
    "  search CRITERIA...     the UIDs that match, in IMAP search syntax (UNSEEN, FROM ann, ...)\n"
    "  get UID [--save FILE]  the message's text on standard output, or saved to FILE\n"
    "  flag UID FLAGS [--remove]\n"
    "                         add (or remove) flags such as \"\\Seen \\Flagged\"\n"
    "  move UID MAILBOX       move the message to another mailbox\n"
    "  delete UID...          delete these messages and expunge\n"
    "  append FILE [--flags FLAGS]\n"
    "                         store the message file in the mailbox\n"
    "  wait MS                wait for the mailbox to change: the new count, or -1 after MS\n"
    "  --mailbox NAME         the mailbox to work in (default INBOX)\n"
    "Times out after 30000 ms unless --timeout says otherwise. --ca-file and --no-verify are\n"
    "the earlier names of --cafile and --insecure.\n";

std::string Help() {
    return std::string(HELP_TOP) + std::string(SESSION_HELP);
}

// Mailbox names and search texts travel as the characters they are (the object writes them in
// UTF-8 or modified UTF-7); the shell gives UTF-8.
COwnedVariant Utf8Argument(std::string_view utf8) {
    return COwnedVariant::FromUtf8(utf8);
}

// A whole number from 1 on, as a UID or a wait in milliseconds.
LONG PositiveNumber(const std::string& text, const char* what) {
    LONG uid = 0;
    // from_chars takes no leading blank or plus sign and reports a value too big for LONG as an
    // error. Comparing end with the end of the text refuses trailing characters: "12x" yields 12
    // but stops before the x and is rejected, while "0" and "-3" fail the test for 1 or more.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || uid < 1) {
        throw UsageError("\"" + text + "\" is no " + what + " (1, 2, ...)");
    }
    return uid;
}

LONG Uid(const std::string& text) {
    return PositiveNumber(text, "UID");
}

// The mailbox store, connected and logged in, logged out when the session ends.
class CSession {
public:
    explicit CSession(const SSessionSettings& settings)
        : m_imap(CDispatchObject::Create("Corvelin.IMAP")),
          m_trace(m_imap, settings, "imap"),
          m_timeout(settings.timeout) {
        // The settings must be on the object before Connect. If either call throws, the destructor
        // below does not run, so no Disconnect is sent, but the members already built are still
        // destroyed.
        ApplySessionSettings(m_imap, settings, IMAP_PROTOCOL, "imap");
        CallSession(m_imap, "Connect", {}, settings, IMAP_PROTOCOL, "GetLastCommandResponse");
    }
    // Logs out before the members go, while m_imap is still there. A CFailure let out of a
    // destructor would end the program through std::terminate, so it is caught here.
    ~CSession() {
        try {
            m_imap.Call("Disconnect");
        } catch (const CFailure&) {
            // Disconnect reports nothing; a failure here leaves nothing to tell.
        }
    }
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    CDispatchObject& Imap() { return m_imap; }
    // A member of the logged-in session; a failure without the server's response is judged
    // by the clock (JudgeSilentFailure).
    COwnedVariant Call(std::string_view member, std::initializer_list<VARIANT*> arguments = {}) {
        // Taken before the call, so that on failure the elapsed time can be set against the
        // session's time-out. steady_clock does not jump when the system time is changed.
        const auto start = std::chrono::steady_clock::now();
        try {
            return m_imap.Call(member, arguments);
        } catch (const CFailure& failure) {
            throw JudgeSilentFailure(failure,
                                     std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start),
                                     m_timeout);
        }
    }
    LONG Select(const std::string& mailbox) {
        COwnedVariant name = Utf8Argument(mailbox);
        return Call("SelectMailbox", {name.Get()}).Number();
    }

private:
    // Declared before m_trace, which is built from it and, as members are destroyed in reverse
    // order, is gone before it. Swapping the two would hand the trace an object not yet created.
    CDispatchObject m_imap;
    // Written when the session has ended (after the logout), or when it failed to start.
    CSessionTrace m_trace;
    std::chrono::milliseconds m_timeout;
};

void List(CSession& session) {
    // Indexes run from 0 to count - 1. The names are printed as UTF-8, the form Utf8Argument
    // reads, so a printed name can be given back as --mailbox or as the target of move.
    const LONG count = session.Call("GetMailboxCount").Number();
    for (LONG i = 0; i < count; ++i) {
        COwnedVariant index(i);
        COwnedVariant name = session.Call("GetMailboxName", {index.Get()});
        std::printf("%s\n", name.Utf8Text().c_str());
    }
}

void Search(CSession& session, const std::vector<std::string>& operands) {
    std::string criteria;
    // Starts at 1 because operand 0 is the action's name: search FROM ann gives the criteria "FROM
    // ann". The words are joined with single spaces and no quotes are added, so quotes that the
    // search syntax needs must survive the shell.
    for (std::size_t i = 1; i < operands.size(); ++i) {
        criteria += (i > 1 ? " " : "") + operands[i];
    }
    COwnedVariant text = Utf8Argument(criteria);
    const LONG count = session.Call("Search", {text.Get()}).Number();
    for (LONG i = 0; i < count; ++i) {
        COwnedVariant index(i);
        std::printf("%ld\n",
                    static_cast<long>(session.Call("GetSearchResult", {index.Get()}).Number()));
    }
}

void Get(CSession& session, LONG uid, const CArguments& arguments) {
    COwnedVariant argument(uid);
    COwnedVariant result = session.Call("Retrieve", {argument.Get()});
    IDispatch* object = result.Object();
    if (object == nullptr) {
        throw MailFailure("cannot retrieve message " + std::to_string(uid));
    }
    // The CDispatchObject below takes over one reference while result keeps its own, so a second
    // one is needed; without it the same reference would be released twice.
    object->AddRef();
    CDispatchObject message(object);
    // Called on the message and not through the session, so a failure here is not judged by the
    // clock.
    const std::string text = message.CallText("GetRaw");
    if (arguments.Has("save")) {
        WriteFileBytes(arguments.Value("save"), text);
        std::printf("saved %s\n", arguments.Value("save").c_str());
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

void Flag(CSession& session, LONG uid, const std::string& flags, bool add) {
    COwnedVariant id(uid);
    COwnedVariant text = Utf8Argument(flags);
    // Built by hand as a Boolean, which owns no memory and so needs no VariantClear. True adds the
    // flags, false removes them.
    VARIANT how;
    VariantInit(&how);
    how.vt = VT_BOOL;
    how.boolVal = add ? VARIANT_TRUE : VARIANT_FALSE;
    session.Call("SetFlags", {id.Get(), text.Get(), &how});
    // The flags are asked for again after the change, so the line shows what the object reports
    // and not what was typed.
    std::printf("%ld %s\n", static_cast<long>(uid),
                session.Call("GetFlags", {id.Get()}).Text().c_str());
}

// Loads the file into a new message object first, so a file that cannot be loaded fails before
// Append is called. The mailbox is named in that call, so Act does not select it.
void Append(CSession& session, const std::string& mailbox, const CArguments& arguments) {
    CDispatchObject message = CDispatchObject::Create("Corvelin.Message");
    COwnedVariant file(arguments.Operands()[1]);
    message.Call("LoadFromFile", {file.Get()});
    COwnedVariant name = Utf8Argument(mailbox);
    COwnedVariant object(message.Get());
    COwnedVariant flags = Utf8Argument(arguments.Value("flags"));
    session.Call("Append", {name.Get(), object.Get(), flags.Get()});
    std::printf("stored %s in %s\n", arguments.Operands()[1].c_str(), mailbox.c_str());
}

// How many operands each action takes after its name: at least, and at most.
void CheckOperands(const std::string& action, std::size_t count) {
    struct SShape {
        const char* action;
        std::size_t least;
        std::size_t most;
    };
    // Counts leave out the action's name: flag 12 \Seen has three operands, hence a count of 2. An
    // action added here needs its branch in Act as well, since Act treats whatever it does not
    // recognise as wait.
    const SShape shapes[] = {{"list", 0, 0},      {"select", 0, 0}, {"search", 1, 1000},
                             {"get", 1, 1},       {"flag", 2, 2},   {"move", 2, 2},
                             {"delete", 1, 1000}, {"append", 1, 1}, {"wait", 1, 1}};
    for (const SShape& shape : shapes) {
        if (action == shape.action) {
            if (count < shape.least || count > shape.most) {
                throw UsageError("wrong number of operands for \"" + action + "\"");
            }
            return;
        }
    }
    throw UsageError("unknown action \"" + action + "\"");
}

void Act(CSession& session, const std::string& action, const CArguments& arguments) {
    const std::vector<std::string>& operands = arguments.Operands();
    const std::string mailbox = arguments.Value("mailbox", "INBOX");
    if (action == "list") {
        List(session);
        return;
    }
    if (action == "append") {
        Append(session, mailbox, arguments);
        return;
    }
    // list and append have returned by now; the actions from here on work in the selected mailbox.
    const LONG count = session.Select(mailbox);
    if (action == "select") {
        // UIDVALIDITY is an unsigned 32-bit number, carried here in a signed LONG. Going through
        // DWORD turns a carried -1 into 4294967295; converting straight to a 64-bit unsigned long
        // would extend the sign and print a far larger number.
        std::printf("%s: %ld messages, UIDVALIDITY %lu\n", mailbox.c_str(),
                    static_cast<long>(count),
                    static_cast<unsigned long>(
                        static_cast<DWORD>(session.Imap().Get("UIDValidity").Number())));
    } else if (action == "search") {
        Search(session, operands);
    } else if (action == "get") {
        Get(session, Uid(operands[1]), arguments);
    } else if (action == "flag") {
        Flag(session, Uid(operands[1]), operands[2], !arguments.Has("remove"));
    } else if (action == "move") {
        COwnedVariant uid(Uid(operands[1]));
        COwnedVariant target = Utf8Argument(operands[2]);
        session.Call("Move", {uid.Get(), target.Get()});
        std::printf("moved %s to %s\n", operands[1].c_str(), operands[2].c_str());
    } else if (action == "delete") {
        // Each UID is passed to Delete by itself, and one Expunge follows the whole list. The
        // printed number is that of the UIDs given: delete 5 6 prints "deleted 2".
        for (std::size_t i = 1; i < operands.size(); ++i) {
            COwnedVariant uid(Uid(operands[i]));
            session.Call("Delete", {uid.Get()});
        }
        session.Call("Expunge");
        std::printf("deleted %zu\n", operands.size() - 1);
    } else {
        // Only wait is left, because CheckOperands has refused unknown names.
        COwnedVariant wait(PositiveNumber(operands[1], "time in milliseconds"));
        std::printf("%ld\n",
                    static_cast<long>(session.Call("WaitForChange", {wait.Get()}).Number()));
    }
}

int Run(const CArguments& arguments) {
    SSessionSettings settings = ReadSessionSettings(arguments, IMAP_PROTOCOL, true);
    if (settings.user.empty()) {
        throw UsageError("--user is required");
    }
    // --cafile wins over --ca-file, and with neither the value already in the settings stays. The
    // two switches below are joined with or, so neither can undo the other.
    settings.caFile = arguments.Value("cafile", arguments.Value("ca-file", settings.caFile));
    settings.insecure = settings.insecure || arguments.Has("no-verify");
    if (arguments.Operands().empty()) {
        throw UsageError(
            "give an ACTION: list, select, search, get, flag, move, delete, append or wait");
    }
    const std::string action = arguments.Operands()[0];
    // Done before the session opens, so a mistyped action or a wrong count costs no connection.
    // Numbers are parsed later, in Act.
    CheckOperands(action, arguments.Operands().size() - 1);
    // Its destructor logs out when Run is left, also when Act throws.
    CSession session(settings);
    Act(session, action, arguments);
    return EXIT_OK;
}

}  // namespace

const SSubcommand& ImapCommand() {
    // Static like command and declared ahead of it, so the text is ready first and outlives any
    // view of it that command holds.
    static const std::string help = Help();
    static const SSubcommand command{"imap", "search, read, flag, move and store mail over IMAP",
                                     help, Options(), Run};
    return command;
}

}  // namespace corvelin::cli
