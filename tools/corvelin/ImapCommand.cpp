// corvelin imap: lists mailboxes, and searches, reads, flags, moves, deletes and stores messages
// through the IMAP object.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Bstr.h"
#include "platform/Utf8.h"
#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/FileText.h"
#include "tools/corvelin/Password.h"
#include "tools/corvelin/ServerAddress.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

constexpr SOption OPTIONS[] = {{"server"},           {"user"},         {"timeout"}, {"mailbox"},
                               {"security"},         {"ca-file"},      {"save"},    {"flags"},
                               {"no-verify", false}, {"remove", false}};

constexpr std::string_view HELP =
    "usage: corvelin imap --server HOST[:PORT] --user NAME [OPTION]... ACTION\n"
    "Works on an IMAP mailbox (port 143, or 993 with --security tls). The password comes from\n"
    "CORVELIN_PASSWORD, else from a prompt on the terminal. Messages are named by UID. ACTION:\n"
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
    "options:\n"
    "  --mailbox NAME         the mailbox to work in (default INBOX)\n"
    "  --security MODE        none (default), starttls, or tls from the first byte\n"
    "  --ca-file FILE         trust these authorities instead of the system's\n"
    "  --no-verify            do not check the server's certificate\n"
    "  --timeout MS           how long to wait for each response (default 30000)\n";

// Longer than the object's own 2000 ms: servers delay their answer to a failed login.
constexpr LONG DEFAULT_TIMEOUT_MS = 30000;

// Mailbox names and search texts travel as the characters they are (the object writes them in
// UTF-8 or modified UTF-7); the shell gives UTF-8.
class CUtf8Argument {
public:
    explicit CUtf8Argument(std::string_view utf8) {
        std::u16string wide;
        bool invalid = false;
        utf8::Decode(utf8, wide, invalid);
        VariantInit(&m_value);
        m_value.vt = VT_BSTR;
        m_value.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    ~CUtf8Argument() { VariantClear(&m_value); }
    CUtf8Argument(const CUtf8Argument&) = delete;
    CUtf8Argument& operator=(const CUtf8Argument&) = delete;
    VARIANT* Get() { return &m_value; }

private:
    VARIANT m_value{};
};

std::string Utf8Of(COwnedVariant& value) {
    std::string utf8;
    VARIANT* raw = value.Get();
    if (raw->vt == VT_BSTR && raw->bstrVal != nullptr) {
        bool replaced = false;
        utf8::Encode(std::u16string_view(raw->bstrVal, SysStringLen(raw->bstrVal)), utf8, replaced);
    }
    return utf8;
}

// A whole number from 1 on, as a UID or a wait in milliseconds.
LONG PositiveNumber(const std::string& text, const char* what) {
    LONG uid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || uid < 1) {
        throw UsageError("\"" + text + "\" is no " + what + " (1, 2, ...)");
    }
    return uid;
}

LONG Uid(const std::string& text) {
    return PositiveNumber(text, "UID");
}

LONG Security(const CArguments& arguments) {
    const std::string mode = arguments.Value("security", "none");
    if (mode == "none") {
        return 0;
    }
    if (mode == "starttls") {
        return 1;
    }
    if (mode == "tls") {
        return 2;
    }
    throw UsageError("--security takes none, starttls or tls");
}

// Sets a property to a text in UTF-8 (CDispatchObject::Put goes through the code page).
void PutUtf8(CDispatchObject& object, const char16_t* name, std::string_view utf8) {
    CUtf8Argument value(utf8);
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{value.Get(), &put, 1, 1};
    if (FAILED(object.Get()->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) ||
        FAILED(object.Get()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                                    &params, nullptr, nullptr, nullptr))) {
        throw MailFailure("cannot set the IMAP object's settings");
    }
}

// The mailbox store, connected and logged in, logged out when the session ends.
class CSession {
public:
    explicit CSession(const CArguments& arguments)
        : m_imap(CDispatchObject::Create("Corvelin.IMAP")) {
        const LONG security = Security(arguments);
        const SServerAddress server =
            ParseServerAddress(arguments.Value("server"), security == 2 ? 993 : 143);
        const std::string user = arguments.Value("user");
        m_imap.Put("Security", security);
        m_imap.Put("ServerAddr", server.host);
        m_imap.Put("ServerPort", server.port);
        m_imap.Put("Timeout", arguments.Number("timeout", 1, 0x7FFFFFFF, DEFAULT_TIMEOUT_MS));
        if (arguments.Has("ca-file")) {
            m_imap.Put("CAFile", arguments.Value("ca-file"));
        }
        if (arguments.Has("no-verify")) {
            m_imap.Put("VerifyServer", LONG{0});
        }
        PutUtf8(m_imap, u"Username", user);
        PutUtf8(m_imap, u"Password",
                ReadPassword("Password for " + user + " at " + server.host + ": "));
        m_imap.Call("Connect");
    }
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
    LONG Select(const std::string& mailbox) {
        CUtf8Argument name(mailbox);
        return m_imap.Call("SelectMailbox", {name.Get()}).Number();
    }

private:
    CDispatchObject m_imap;
};

void List(CSession& session) {
    const LONG count = session.Imap().Call("GetMailboxCount").Number();
    for (LONG i = 0; i < count; ++i) {
        COwnedVariant index(i);
        COwnedVariant name = session.Imap().Call("GetMailboxName", {index.Get()});
        std::printf("%s\n", Utf8Of(name).c_str());
    }
}

void Search(CSession& session, const std::vector<std::string>& operands) {
    std::string criteria;
    for (std::size_t i = 1; i < operands.size(); ++i) {
        criteria += (i > 1 ? " " : "") + operands[i];
    }
    CUtf8Argument text(criteria);
    const LONG count = session.Imap().Call("Search", {text.Get()}).Number();
    for (LONG i = 0; i < count; ++i) {
        COwnedVariant index(i);
        std::printf("%ld\n", static_cast<long>(
                                 session.Imap().Call("GetSearchResult", {index.Get()}).Number()));
    }
}

void Get(CSession& session, LONG uid, const CArguments& arguments) {
    COwnedVariant argument(uid);
    COwnedVariant result = session.Imap().Call("Retrieve", {argument.Get()});
    IDispatch* object = result.Object();
    if (object == nullptr) {
        throw MailFailure("cannot retrieve message " + std::to_string(uid));
    }
    object->AddRef();
    CDispatchObject message(object);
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
    CUtf8Argument text(flags);
    VARIANT how;
    VariantInit(&how);
    how.vt = VT_BOOL;
    how.boolVal = add ? VARIANT_TRUE : VARIANT_FALSE;
    session.Imap().Call("SetFlags", {id.Get(), text.Get(), &how});
    std::printf("%ld %s\n", static_cast<long>(uid),
                session.Imap().CallText("GetFlags", {id.Get()}).c_str());
}

void Append(CSession& session, const std::string& mailbox, const CArguments& arguments) {
    CDispatchObject message = CDispatchObject::Create("Corvelin.Message");
    COwnedVariant file(arguments.Operands()[1]);
    message.Call("LoadFromFile", {file.Get()});
    CUtf8Argument name(mailbox);
    COwnedVariant object(message.Get());
    CUtf8Argument flags(arguments.Value("flags"));
    session.Imap().Call("Append", {name.Get(), object.Get(), flags.Get()});
    std::printf("stored %s in %s\n", arguments.Operands()[1].c_str(), mailbox.c_str());
}

// How many operands each action takes after its name: at least, and at most.
void CheckOperands(const std::string& action, std::size_t count) {
    struct SShape {
        const char* action;
        std::size_t least;
        std::size_t most;
    };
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
    const LONG count = session.Select(mailbox);
    if (action == "select") {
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
        CUtf8Argument target(operands[2]);
        session.Imap().Call("Move", {uid.Get(), target.Get()});
        std::printf("moved %s to %s\n", operands[1].c_str(), operands[2].c_str());
    } else if (action == "delete") {
        for (std::size_t i = 1; i < operands.size(); ++i) {
            COwnedVariant uid(Uid(operands[i]));
            session.Imap().Call("Delete", {uid.Get()});
        }
        session.Imap().Call("Expunge");
        std::printf("deleted %zu\n", operands.size() - 1);
    } else {
        COwnedVariant wait(PositiveNumber(operands[1], "time in milliseconds"));
        std::printf("%ld\n",
                    static_cast<long>(session.Imap().Call("WaitForChange", {wait.Get()}).Number()));
    }
}

int Run(const CArguments& arguments) {
    ParseServerAddress(arguments.Required("server"), 143);
    arguments.Required("user");
    arguments.Number("timeout", 1, 0x7FFFFFFF, DEFAULT_TIMEOUT_MS);
    Security(arguments);
    if (arguments.Operands().empty()) {
        throw UsageError(
            "give an ACTION: list, select, search, get, flag, move, delete, append or wait");
    }
    const std::string action = arguments.Operands()[0];
    CheckOperands(action, arguments.Operands().size() - 1);
    CSession session(arguments);
    Act(session, action, arguments);
    return EXIT_OK;
}

}  // namespace

const SSubcommand& ImapCommand() {
    static const SSubcommand command{"imap", "search, read, flag, move and store mail over IMAP",
                                     HELP, OPTIONS, Run};
    return command;
}

}  // namespace corvelin::cli
