// The component's type library as libcorvelin.so carries it, checked against the published
// interface tables and against the vtable order of corvelin/corvelin.h.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corvelin/corvelin.h"

namespace {

// Takes over the BSTR: the text is copied to a narrow string, then the BSTR is freed. Each BSTR
// may therefore be passed here once, and the variable must be filled again before its next use.
std::string Text(BSTR text) {
    std::string out = corvelin::BstrToNarrow(text);
    SysFreeString(text);
    return out;
}

// The vtable slot of a virtual member, read from its pointer-to-member: on this ABI it holds
// one plus the slot's byte offset.
template <class F>
int SlotOf(F member) {
    // A pointer to member function is wider than this integer; only its first word is copied,
    // which is the one that holds the slot offset. The copy goes through memcpy because the
    // language allows no cast from a member pointer to an integer. A non-virtual member would give
    // a code address here, and the slot would be meaningless.
    std::ptrdiff_t raw = 0;
    std::memcpy(&raw, &member, sizeof raw);
    // Removes the added one, then turns bytes into slots: with 8-byte pointers a raw value of 57
    // is byte offset 56, which is slot 7.
    return static_cast<int>((raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

// One expected function of an interface. A row's position in its table is the function index the
// type library must use for it, so the order of rows is part of the expectation.
struct SSlot {
    const char16_t* name;
    // Tells the getter from the setter, which share a name but fill two rows and two vtable slots.
    INVOKEKIND kind;
    // Computed from the header's declaration through SlotOf, not typed in, so moving a method in
    // the header changes the expected number and shows up against the library.
    int slot;
};

// Row i is compared with function index i of IMessage, and other tests use the same indexes as
// bare numbers: 9 is GetRef, 24 the Date getter, 29 SaveAttachment, 32 and 33 the CharSet pair. A
// row inserted in the middle would shift all of those.
const SSlot IMESSAGE_SLOTS[] = {
    {u"Sender", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_Sender)},
    {u"Sender", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_Sender)},
    {u"Recipients", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_Recipients)},
    {u"Recipients", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_Recipients)},
    {u"Text", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_Text)},
    {u"Text", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_Text)},
    {u"GetRaw", INVOKE_FUNC, SlotOf(&IMessage::GetRaw)},
    {u"Subject", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_Subject)},
    {u"Subject", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_Subject)},
    {u"GetRef", INVOKE_FUNC, SlotOf(&IMessage::GetRef)},
    {u"ReplyTo", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_ReplyTo)},
    {u"ReplyTo", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_ReplyTo)},
    {u"TextHTML", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_TextHTML)},
    {u"TextHTML", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_TextHTML)},
    {u"AddAttachment", INVOKE_FUNC, SlotOf(&IMessage::AddAttachment)},
    {u"RequestReadConfirm", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_RequestReadConfirm)},
    {u"RequestReadConfirm", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_RequestReadConfirm)},
    {u"RecipientsCC", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_RecipientsCC)},
    {u"RecipientsCC", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_RecipientsCC)},
    {u"RecipientsBCC", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_RecipientsBCC)},
    {u"RecipientsBCC", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_RecipientsBCC)},
    {u"PriorityLevel", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_PriorityLevel)},
    {u"PriorityLevel", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_PriorityLevel)},
    {u"AddCustomHeader", INVOKE_FUNC, SlotOf(&IMessage::AddCustomHeader)},
    {u"Date", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_Date)},
    {u"Date", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_Date)},
    {u"PutRaw", INVOKE_FUNC, SlotOf(&IMessage::PutRaw)},
    {u"GetAttachmentCount", INVOKE_FUNC, SlotOf(&IMessage::GetAttachmentCount)},
    {u"GetAttachmentName", INVOKE_FUNC, SlotOf(&IMessage::GetAttachmentName)},
    {u"SaveAttachment", INVOKE_FUNC, SlotOf(&IMessage::SaveAttachment)},
    {u"GetHeader", INVOKE_FUNC, SlotOf(&IMessage::GetHeader)},
    {u"GetAttachmentSize", INVOKE_FUNC, SlotOf(&IMessage::GetAttachmentSize)},
    {u"CharSet", INVOKE_PROPERTYGET, SlotOf(&IMessage::get_CharSet)},
    {u"CharSet", INVOKE_PROPERTYPUT, SlotOf(&IMessage::put_CharSet)},
    {u"CharsetDecode", INVOKE_FUNC, SlotOf(&IMessage::CharsetDecode)},
    {u"GetSize", INVOKE_FUNC, SlotOf(&IMessage::GetSize)},
    {u"SaveToFile", INVOKE_FUNC, SlotOf(&IMessage::SaveToFile)},
    {u"LoadFromFile", INVOKE_FUNC, SlotOf(&IMessage::LoadFromFile)},
    {u"GetOriginalHeader", INVOKE_FUNC, SlotOf(&IMessage::GetOriginalHeader)},
    {u"ClearAttachment", INVOKE_FUNC, SlotOf(&IMessage::ClearAttachment)},
    {u"ClearAllAttachments", INVOKE_FUNC, SlotOf(&IMessage::ClearAllAttachments)},
};
// The TimeoutMS setter stands apart from its getter: the getter is row 10, the setter row 14,
// between GetMX and GetMXIP. Bringing the pair together would no longer match the vtable.
const SSlot ISMTP_SLOTS[] = {
    {u"ServerAddr", INVOKE_PROPERTYGET, SlotOf(&ISMTP::get_ServerAddr)},
    {u"ServerAddr", INVOKE_PROPERTYPUT, SlotOf(&ISMTP::put_ServerAddr)},
    {u"ServerPort", INVOKE_PROPERTYGET, SlotOf(&ISMTP::get_ServerPort)},
    {u"ServerPort", INVOKE_PROPERTYPUT, SlotOf(&ISMTP::put_ServerPort)},
    {u"Send", INVOKE_FUNC, SlotOf(&ISMTP::Send)},
    {u"Username", INVOKE_PROPERTYGET, SlotOf(&ISMTP::get_Username)},
    {u"Username", INVOKE_PROPERTYPUT, SlotOf(&ISMTP::put_Username)},
    {u"Password", INVOKE_PROPERTYGET, SlotOf(&ISMTP::get_Password)},
    {u"Password", INVOKE_PROPERTYPUT, SlotOf(&ISMTP::put_Password)},
    {u"LastCommandResponse", INVOKE_PROPERTYGET, SlotOf(&ISMTP::get_LastCommandResponse)},
    {u"TimeoutMS", INVOKE_PROPERTYGET, SlotOf(&ISMTP::get_TimeoutMS)},
    {u"LoginMethod", INVOKE_PROPERTYGET, SlotOf(&ISMTP::get_LoginMethod)},
    {u"LoginMethod", INVOKE_PROPERTYPUT, SlotOf(&ISMTP::put_LoginMethod)},
    {u"GetMX", INVOKE_FUNC, SlotOf(&ISMTP::GetMX)},
    {u"TimeoutMS", INVOKE_PROPERTYPUT, SlotOf(&ISMTP::put_TimeoutMS)},
    {u"GetMXIP", INVOKE_FUNC, SlotOf(&ISMTP::GetMXIP)},
};
// Row 15, RetrieveHeader, is the index that the help string and result type checks use.
const SSlot IPOP3_SLOTS[] = {
    {u"ServerAddr", INVOKE_PROPERTYGET, SlotOf(&IPOP3::get_ServerAddr)},
    {u"ServerAddr", INVOKE_PROPERTYPUT, SlotOf(&IPOP3::put_ServerAddr)},
    {u"ServerPort", INVOKE_PROPERTYGET, SlotOf(&IPOP3::get_ServerPort)},
    {u"ServerPort", INVOKE_PROPERTYPUT, SlotOf(&IPOP3::put_ServerPort)},
    {u"Username", INVOKE_PROPERTYGET, SlotOf(&IPOP3::get_Username)},
    {u"Username", INVOKE_PROPERTYPUT, SlotOf(&IPOP3::put_Username)},
    {u"Password", INVOKE_PROPERTYGET, SlotOf(&IPOP3::get_Password)},
    {u"Password", INVOKE_PROPERTYPUT, SlotOf(&IPOP3::put_Password)},
    {u"Connect", INVOKE_FUNC, SlotOf(&IPOP3::Connect)},
    {u"Disconnect", INVOKE_FUNC, SlotOf(&IPOP3::Disconnect)},
    {u"GetLastCommandResponse", INVOKE_FUNC, SlotOf(&IPOP3::GetLastCommandResponse)},
    {u"Timeout", INVOKE_PROPERTYGET, SlotOf(&IPOP3::get_Timeout)},
    {u"Timeout", INVOKE_PROPERTYPUT, SlotOf(&IPOP3::put_Timeout)},
    {u"Delete", INVOKE_FUNC, SlotOf(&IPOP3::Delete)},
    {u"Retrieve", INVOKE_FUNC, SlotOf(&IPOP3::Retrieve)},
    {u"RetrieveHeader", INVOKE_FUNC, SlotOf(&IPOP3::RetrieveHeader)},
    {u"GetMessageCount", INVOKE_FUNC, SlotOf(&IPOP3::GetMessageCount)},
    {u"GetMessageSize", INVOKE_FUNC, SlotOf(&IPOP3::GetMessageSize)},
    {u"GetMessageID", INVOKE_FUNC, SlotOf(&IPOP3::GetMessageID)},
    {u"Reset", INVOKE_FUNC, SlotOf(&IPOP3::Reset)},
};

// Both transport interfaces have the same members.
template <class I>
std::vector<SSlot> TransportSlots() {
    return {
        {u"Security", INVOKE_PROPERTYGET, SlotOf(&I::get_Security)},
        {u"Security", INVOKE_PROPERTYPUT, SlotOf(&I::put_Security)},
        {u"VerifyServer", INVOKE_PROPERTYGET, SlotOf(&I::get_VerifyServer)},
        {u"VerifyServer", INVOKE_PROPERTYPUT, SlotOf(&I::put_VerifyServer)},
        {u"CAFile", INVOKE_PROPERTYGET, SlotOf(&I::get_CAFile)},
        {u"CAFile", INVOKE_PROPERTYPUT, SlotOf(&I::put_CAFile)},
        {u"TLSInfo", INVOKE_PROPERTYGET, SlotOf(&I::get_TLSInfo)},
    };
}
// Built during static initialization, before main starts the tests, so the interface table in the
// vtable test can point into the vector's storage.
const std::vector<SSlot> ISMTPTRANSPORT_SLOTS = TransportSlots<ISMTPTransport>();
const std::vector<SSlot> IPOP3TRANSPORT_SLOTS = TransportSlots<IPOP3Transport>();
// Eight rows but five names, which matches the five ids from 400 to 404: a getter and its setter
// answer to one name and so to one id. MechanismUsed and LoginResponse can only be read.
const SSlot IMAILLOGIN_SLOTS[] = {
    {u"Mechanism", INVOKE_PROPERTYGET, SlotOf(&IMailLogin::get_Mechanism)},
    {u"Mechanism", INVOKE_PROPERTYPUT, SlotOf(&IMailLogin::put_Mechanism)},
    {u"AccessToken", INVOKE_PROPERTYGET, SlotOf(&IMailLogin::get_AccessToken)},
    {u"AccessToken", INVOKE_PROPERTYPUT, SlotOf(&IMailLogin::put_AccessToken)},
    {u"AllowPlainText", INVOKE_PROPERTYGET, SlotOf(&IMailLogin::get_AllowPlainText)},
    {u"AllowPlainText", INVOKE_PROPERTYPUT, SlotOf(&IMailLogin::put_AllowPlainText)},
    {u"MechanismUsed", INVOKE_PROPERTYGET, SlotOf(&IMailLogin::get_MechanismUsed)},
    {u"LoginResponse", INVOKE_PROPERTYGET, SlotOf(&IMailLogin::get_LoginResponse)},
};
const std::vector<SSlot> IIMAPTRANSPORT_SLOTS = TransportSlots<IIMAPTransport>();
// Trace has no setter, so two names make three rows.
const SSlot IPROTOCOLTRACE_SLOTS[] = {
    {u"TraceEnabled", INVOKE_PROPERTYGET, SlotOf(&IProtocolTrace::get_TraceEnabled)},
    {u"TraceEnabled", INVOKE_PROPERTYPUT, SlotOf(&IProtocolTrace::put_TraceEnabled)},
    {u"Trace", INVOKE_PROPERTYGET, SlotOf(&IProtocolTrace::get_Trace)},
};
const SSlot ISMTPENVELOPE_SLOTS[] = {
    {u"EnvelopeFrom", INVOKE_PROPERTYGET, SlotOf(&ISMTPEnvelope::get_EnvelopeFrom)},
    {u"EnvelopeFrom", INVOKE_PROPERTYPUT, SlotOf(&ISMTPEnvelope::put_EnvelopeFrom)},
    {u"EnvelopeRecipients", INVOKE_PROPERTYGET, SlotOf(&ISMTPEnvelope::get_EnvelopeRecipients)},
    {u"EnvelopeRecipients", INVOKE_PROPERTYPUT, SlotOf(&ISMTPEnvelope::put_EnvelopeRecipients)},
    {u"SendAsLoaded", INVOKE_PROPERTYGET, SlotOf(&ISMTPEnvelope::get_SendAsLoaded)},
    {u"SendAsLoaded", INVOKE_PROPERTYPUT, SlotOf(&ISMTPEnvelope::put_SendAsLoaded)},
};

// Much of this looks like the IPOP3 table, but the order differs: here the Timeout pair comes
// before Connect, there it follows GetLastCommandResponse. Rows can't be carried over from one
// table to the other.
const SSlot IIMAP_SLOTS[] = {
    {u"ServerAddr", INVOKE_PROPERTYGET, SlotOf(&IIMAP::get_ServerAddr)},
    {u"ServerAddr", INVOKE_PROPERTYPUT, SlotOf(&IIMAP::put_ServerAddr)},
    {u"ServerPort", INVOKE_PROPERTYGET, SlotOf(&IIMAP::get_ServerPort)},
    {u"ServerPort", INVOKE_PROPERTYPUT, SlotOf(&IIMAP::put_ServerPort)},
    {u"Username", INVOKE_PROPERTYGET, SlotOf(&IIMAP::get_Username)},
    {u"Username", INVOKE_PROPERTYPUT, SlotOf(&IIMAP::put_Username)},
    {u"Password", INVOKE_PROPERTYGET, SlotOf(&IIMAP::get_Password)},
    {u"Password", INVOKE_PROPERTYPUT, SlotOf(&IIMAP::put_Password)},
    {u"Timeout", INVOKE_PROPERTYGET, SlotOf(&IIMAP::get_Timeout)},
    {u"Timeout", INVOKE_PROPERTYPUT, SlotOf(&IIMAP::put_Timeout)},
    {u"Connect", INVOKE_FUNC, SlotOf(&IIMAP::Connect)},
    {u"Disconnect", INVOKE_FUNC, SlotOf(&IIMAP::Disconnect)},
    {u"GetLastCommandResponse", INVOKE_FUNC, SlotOf(&IIMAP::GetLastCommandResponse)},
    {u"Capabilities", INVOKE_PROPERTYGET, SlotOf(&IIMAP::get_Capabilities)},
    {u"GetMailboxCount", INVOKE_FUNC, SlotOf(&IIMAP::GetMailboxCount)},
    {u"GetMailboxName", INVOKE_FUNC, SlotOf(&IIMAP::GetMailboxName)},
    {u"CreateMailbox", INVOKE_FUNC, SlotOf(&IIMAP::CreateMailbox)},
    {u"SelectMailbox", INVOKE_FUNC, SlotOf(&IIMAP::SelectMailbox)},
    {u"ReadOnly", INVOKE_PROPERTYGET, SlotOf(&IIMAP::get_ReadOnly)},
    {u"ReadOnly", INVOKE_PROPERTYPUT, SlotOf(&IIMAP::put_ReadOnly)},
    {u"Mailbox", INVOKE_PROPERTYGET, SlotOf(&IIMAP::get_Mailbox)},
    {u"UIDValidity", INVOKE_PROPERTYGET, SlotOf(&IIMAP::get_UIDValidity)},
    {u"GetMessageCount", INVOKE_FUNC, SlotOf(&IIMAP::GetMessageCount)},
    {u"GetMessageUID", INVOKE_FUNC, SlotOf(&IIMAP::GetMessageUID)},
    {u"Search", INVOKE_FUNC, SlotOf(&IIMAP::Search)},
    {u"GetSearchResult", INVOKE_FUNC, SlotOf(&IIMAP::GetSearchResult)},
    {u"GetMessageSize", INVOKE_FUNC, SlotOf(&IIMAP::GetMessageSize)},
    {u"GetFlags", INVOKE_FUNC, SlotOf(&IIMAP::GetFlags)},
    {u"SetFlags", INVOKE_FUNC, SlotOf(&IIMAP::SetFlags)},
    {u"Retrieve", INVOKE_FUNC, SlotOf(&IIMAP::Retrieve)},
    {u"RetrieveHeader", INVOKE_FUNC, SlotOf(&IIMAP::RetrieveHeader)},
    {u"Copy", INVOKE_FUNC, SlotOf(&IIMAP::Copy)},
    {u"Move", INVOKE_FUNC, SlotOf(&IIMAP::Move)},
    {u"Delete", INVOKE_FUNC, SlotOf(&IIMAP::Delete)},
    {u"Expunge", INVOKE_FUNC, SlotOf(&IIMAP::Expunge)},
    {u"Append", INVOKE_FUNC, SlotOf(&IIMAP::Append)},
    {u"WaitForChange", INVOKE_FUNC, SlotOf(&IIMAP::WaitForChange)},
};

// The names, in order of first appearance, get the ids from 200 up; UseEHLO fills two rows and
// takes one id, so seven rows give six ids.
const SSlot ISMTPSESSION_SLOTS[] = {
    {u"UseEHLO", INVOKE_PROPERTYGET, SlotOf(&ISMTPSession::get_UseEHLO)},
    {u"UseEHLO", INVOKE_PROPERTYPUT, SlotOf(&ISMTPSession::put_UseEHLO)},
    {u"ServerExtensions", INVOKE_PROPERTYGET, SlotOf(&ISMTPSession::get_ServerExtensions)},
    {u"LastResponse", INVOKE_PROPERTYGET, SlotOf(&ISMTPSession::get_LastResponse)},
    {u"Open", INVOKE_FUNC, SlotOf(&ISMTPSession::Open)},
    {u"Deliver", INVOKE_FUNC, SlotOf(&ISMTPSession::Deliver)},
    {u"Close", INVOKE_FUNC, SlotOf(&ISMTPSession::Close)},
};

// Six read-write properties in getter and setter pairs, hence twelve functions for the six ids
// from 500 to 505.
const SSlot IMESSAGESIGNING_SLOTS[] = {
    {u"DKIMDomain", INVOKE_PROPERTYGET, SlotOf(&IMessageSigning::get_DKIMDomain)},
    {u"DKIMDomain", INVOKE_PROPERTYPUT, SlotOf(&IMessageSigning::put_DKIMDomain)},
    {u"DKIMSelector", INVOKE_PROPERTYGET, SlotOf(&IMessageSigning::get_DKIMSelector)},
    {u"DKIMSelector", INVOKE_PROPERTYPUT, SlotOf(&IMessageSigning::put_DKIMSelector)},
    {u"DKIMKeyFile", INVOKE_PROPERTYGET, SlotOf(&IMessageSigning::get_DKIMKeyFile)},
    {u"DKIMKeyFile", INVOKE_PROPERTYPUT, SlotOf(&IMessageSigning::put_DKIMKeyFile)},
    {u"DKIMHeaders", INVOKE_PROPERTYGET, SlotOf(&IMessageSigning::get_DKIMHeaders)},
    {u"DKIMHeaders", INVOKE_PROPERTYPUT, SlotOf(&IMessageSigning::put_DKIMHeaders)},
    {u"DKIMCanonicalization", INVOKE_PROPERTYGET,
     SlotOf(&IMessageSigning::get_DKIMCanonicalization)},
    {u"DKIMCanonicalization", INVOKE_PROPERTYPUT,
     SlotOf(&IMessageSigning::put_DKIMCanonicalization)},
    {u"DKIMSign", INVOKE_PROPERTYGET, SlotOf(&IMessageSigning::get_DKIMSign)},
    {u"DKIMSign", INVOKE_PROPERTYPUT, SlotOf(&IMessageSigning::put_DKIMSign)},
};

// This table lists only the members IMessage2 adds; its rows start again at function index 0,
// apart from those of IMessage.
const SSlot IMESSAGE2_SLOTS[] = {
    {u"MessageID", INVOKE_PROPERTYGET, SlotOf(&IMessage2::get_MessageID)},
    {u"MessageID", INVOKE_PROPERTYPUT, SlotOf(&IMessage2::put_MessageID)},
    {u"GenerateMessageID", INVOKE_PROPERTYGET, SlotOf(&IMessage2::get_GenerateMessageID)},
    {u"GenerateMessageID", INVOKE_PROPERTYPUT, SlotOf(&IMessage2::put_GenerateMessageID)},
    {u"GetAttachmentContentType", INVOKE_FUNC, SlotOf(&IMessage2::GetAttachmentContentType)},
    {u"AddAttachmentAs", INVOKE_FUNC, SlotOf(&IMessage2::AddAttachmentAs)},
};

// Loads the type library anew for each test and keeps the reference counts, so that test bodies
// can fetch type infos by GUID without releasing them. The library reference is dropped in
// TearDown and the type infos only in the destructor, which runs later, so the held ITypeInfo
// pointers must stay valid after m_lib has been released.
class CorvelinTypeLib : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is that of the built module itself, so the tests read the type library the
        // shared object carries. The widened string is a temporary that lives until the call has
        // returned.
        ASSERT_EQ(LoadTypeLib(corvelin::ToWide(CORVELIN_MODULE_PATH).c_str(), &m_lib), S_OK);
    }
    void TearDown() override { m_lib->Release(); }

    // Looks a type up by GUID and hands out a borrowed pointer: the reference belongs to m_held
    // and callers must not release it. A failed lookup is recorded as a test failure but doesn't
    // stop the test, and the result may then be null.
    ITypeInfo* Type(REFGUID guid) {
        ITypeInfo* info = nullptr;
        EXPECT_EQ(m_lib->GetTypeInfoOfGuid(guid, &info), S_OK);
        // Stored even when the lookup failed, which is why the destructor tests each entry for
        // null. Asking twice for one GUID stores two entries, each with its own reference.
        m_held.push_back(info);
        return info;
    }
    ~CorvelinTypeLib() override {
        for (ITypeInfo* info : m_held) {
            if (info) {
                info->Release();
            }
        }
    }
    // Resolves a member name the way a late-bound caller does. The return code is dropped on
    // purpose: a name that isn't found leaves DISPID_UNKNOWN, which is -1 and equals none of the
    // expected ids, so the caller's comparison fails.
    DISPID IdOf(ITypeInfo* info, const char16_t* name) {
        // The call takes an array of non-const strings, so the const of the literal has to be cast
        // away for it.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        DispGetIDsOfNames(info, names, 1, &id);
        return id;
    }
    // The index is the function's position in the type info, the same numbering as the rows of the
    // slot tables; it is neither the dispatch id nor the vtable slot. The description is borrowed
    // from the type info, and the tests here never release one.
    const FUNCDESC* Func(ITypeInfo* info, UINT index) {
        const FUNCDESC* func = nullptr;
        EXPECT_EQ(info->GetFuncDesc(index, &func), S_OK);
        return func;
    }

    // Holds one reference from SetUp until TearDown.
    ITypeLib* m_lib = nullptr;
    // References taken by Type(), released in the destructor; may contain nulls.
    std::vector<ITypeInfo*> m_held;
};

// The ten published types keep their places; the newer interfaces follow them.
TEST_F(CorvelinTypeLib, LibraryItsTenTypesAndTheNewerInterfaces) {
    TLIBATTR attr{};
    m_lib->GetLibAttr(&attr);
    EXPECT_EQ(attr.guid, LIBID_Corvelin);
    EXPECT_EQ(attr.wMajorVerNum, 1);
    EXPECT_EQ(attr.wMinorVerNum, 0);
    EXPECT_EQ(attr.lcid, 0u);
    BSTR name = nullptr, help = nullptr, file = nullptr;
    // Index -1 asks for the library's own documentation instead of that of a type. The null
    // argument stands for the help context, which isn't wanted here. The three strings come back
    // owned by the caller and are freed by Text.
    m_lib->GetDocumentation(-1, &name, &help, nullptr, &file);
    EXPECT_EQ(Text(name), "Corvelin");
    EXPECT_EQ(Text(help), "Corvelin 1.0 Type Library");
    EXPECT_EQ(Text(file), "Corvelin.chm");

    // The position in this array is the type's index in the library. The enumerations stand at 2
    // and 7, the numbers EnumerationsAndClasses uses to reach them, so a new type belongs at the
    // end.
    const struct {
        const char* name;
        TYPEKIND kind;
        const char* help;
    } types[] = {
        {"Message", TKIND_COCLASS, "Message Class"},
        {"IMessage", TKIND_INTERFACE, "IMessage Interface"},
        {"_MessagePriorityLevel", TKIND_ENUM, ""},
        {"_ISMTPEvents", TKIND_DISPATCH, "_ISMTPEvents Interface"},
        {"IPOP3", TKIND_INTERFACE, "IPOP3 Interface"},
        {"SMTP", TKIND_COCLASS, "SMTP Class"},
        {"ISMTP", TKIND_INTERFACE, "ISMTP Interface"},
        {"_SMTPLoginMethod", TKIND_ENUM, ""},
        {"_IPOP3Events", TKIND_DISPATCH, "_IPOP3Events Interface"},
        {"POP3", TKIND_COCLASS, "POP3 Class"},
        {"ISMTPTransport", TKIND_INTERFACE, "ISMTPTransport Interface"},
        {"IPOP3Transport", TKIND_INTERFACE, "IPOP3Transport Interface"},
        {"ISMTPSession", TKIND_INTERFACE, "ISMTPSession Interface"},
        {"IMessageSigning", TKIND_INTERFACE, "IMessageSigning Interface"},
        {"IMessage2", TKIND_INTERFACE, "IMessage2 Interface"},
        {"IMailLogin", TKIND_INTERFACE, "IMailLogin Interface"},
        {"IMAP", TKIND_COCLASS, "IMAP Class"},
        {"IIMAP", TKIND_INTERFACE, "IIMAP Interface"},
        {"IIMAPTransport", TKIND_INTERFACE, "IIMAPTransport Interface"},
        {"IProtocolTrace", TKIND_INTERFACE, "IProtocolTrace Interface"},
        {"ISMTPEnvelope", TKIND_INTERFACE, "ISMTPEnvelope Interface"},
    };
    // Fatal, because the loop below takes its indexes from this array; with a different count, it
    // would ask for types that don't exist or leave some unchecked.
    ASSERT_EQ(m_lib->GetTypeInfoCount(), std::size(types));
    for (UINT i = 0; i < std::size(types); ++i) {
        TYPEKIND kind{};
        m_lib->GetTypeInfoType(i, &kind);
        EXPECT_EQ(kind, types[i].kind) << i;
        // Both variables are overwritten on each round; that is sound because Text has already
        // freed the strings of the round before.
        m_lib->GetDocumentation(static_cast<INT>(i), &name, &help, nullptr, nullptr);
        EXPECT_EQ(Text(name), types[i].name);
        EXPECT_EQ(Text(help), types[i].help);
    }
    // The 19 types that have a GUID in the header's constants: all 21 except the two enumerations,
    // which are reached by index only.
    for (REFGUID guid :
         {CLSID_Message, CLSID_SMTP, CLSID_POP3, IID_IMessage, IID_ISMTP, IID_IPOP3,
          DIID__ISMTPEvents, DIID__IPOP3Events, IID_ISMTPTransport, IID_IPOP3Transport,
          IID_ISMTPSession, IID_IMessageSigning, IID_IMessage2, IID_IMailLogin, CLSID_IMAP,
          IID_IIMAP, IID_IIMAPTransport, IID_IProtocolTrace, IID_ISMTPEnvelope}) {
        EXPECT_NE(Type(guid), nullptr) << corvelin::GuidToString(guid);
    }
}

// Walks each interface's functions by index and compares name, kind and slot with the matching
// row. The names and order come from the tables and the slots from the header, so a change made in
// only one of library and header is caught.
TEST_F(CorvelinTypeLib, MembersStandInTheHeadersVtableOrder) {
    const struct {
        REFIID iid;
        // A pointer and a count, so that plain arrays and the vectors made by TransportSlots can
        // be walked by one loop.
        const SSlot* slots;
        size_t count;
    } interfaces[] = {
        {IID_IMessage, IMESSAGE_SLOTS, std::size(IMESSAGE_SLOTS)},
        {IID_ISMTP, ISMTP_SLOTS, std::size(ISMTP_SLOTS)},
        {IID_IPOP3, IPOP3_SLOTS, std::size(IPOP3_SLOTS)},
        {IID_ISMTPTransport, ISMTPTRANSPORT_SLOTS.data(), ISMTPTRANSPORT_SLOTS.size()},
        {IID_IPOP3Transport, IPOP3TRANSPORT_SLOTS.data(), IPOP3TRANSPORT_SLOTS.size()},
        {IID_ISMTPSession, ISMTPSESSION_SLOTS, std::size(ISMTPSESSION_SLOTS)},
        {IID_IMessageSigning, IMESSAGESIGNING_SLOTS, std::size(IMESSAGESIGNING_SLOTS)},
        {IID_IMessage2, IMESSAGE2_SLOTS, std::size(IMESSAGE2_SLOTS)},
        {IID_IMailLogin, IMAILLOGIN_SLOTS, std::size(IMAILLOGIN_SLOTS)},
        {IID_IIMAP, IIMAP_SLOTS, std::size(IIMAP_SLOTS)},
        {IID_IIMAPTransport, IIMAPTRANSPORT_SLOTS.data(), IIMAPTRANSPORT_SLOTS.size()},
        {IID_IProtocolTrace, IPROTOCOLTRACE_SLOTS, std::size(IPROTOCOLTRACE_SLOTS)},
        {IID_ISMTPEnvelope, ISMTPENVELOPE_SLOTS, std::size(ISMTPENVELOPE_SLOTS)}};
    // The loop below only compares the tables with the library, so a function dropped from both
    // would go unnoticed. The literal counts pin the three published interfaces; getters and
    // setters count separately.
    EXPECT_EQ(std::size(IMESSAGE_SLOTS), 41u);
    EXPECT_EQ(std::size(ISMTP_SLOTS), 16u);
    EXPECT_EQ(std::size(IPOP3_SLOTS), 20u);
    for (const auto& iface : interfaces) {
        ITypeInfo* info = Type(iface.iid);
        TYPEATTR attr{};
        info->GetTypeAttr(&attr);
        // Has to be fatal: the loop runs to the library's count and indexes the table with it, so
        // a longer type info would read past the table's end.
        ASSERT_EQ(attr.cFuncs, iface.count);
        // A dual interface can be called through its vtable and through IDispatch, which is why
        // both the slots here and the ids in the next test matter.
        EXPECT_TRUE(attr.wTypeFlags & TYPEFLAG_FDUAL);
        for (UINT i = 0; i < attr.cFuncs; ++i) {
            const FUNCDESC* func = Func(info, i);
            EXPECT_EQ(corvelin::ToNarrow(func->name), corvelin::ToNarrow(iface.slots[i].name));
            EXPECT_EQ(func->invkind, iface.slots[i].kind) << corvelin::ToNarrow(func->name);
            // Both sides are slot numbers, not byte offsets; SlotOf has already divided by the
            // pointer size.
            EXPECT_EQ(func->vtableSlot, iface.slots[i].slot) << corvelin::ToNarrow(func->name);
        }
    }
}

// Ids are what late-bound callers may have stored, so they are written out as literals here and
// not derived from the header. Several names are spelled in lower case to check that lookup
// ignores case.
TEST_F(CorvelinTypeLib, DispatchIdsThatCallersDependOn) {
    ITypeInfo* message = Type(IID_IMessage);
    ITypeInfo* smtp = Type(IID_ISMTP);
    ITypeInfo* pop3 = Type(IID_IPOP3);
    // Id 2 is not used by any of IMessage's 41 functions, and a new member must not take it. The
    // bound is the same count that the vtable test pins.
    for (UINT i = 0; i < 41; ++i) {
        EXPECT_NE(Func(message, i)->memid, 2) << i;
    }
    // Ids don't follow position: RetrieveHeader is function index 15 but has id 11.
    EXPECT_EQ(IdOf(pop3, u"RetrieveHeader"), 11);
    // The transport interfaces number their members from 100, clear of the published ids.
    for (REFIID iid : {IID_ISMTPTransport, IID_IPOP3Transport, IID_IIMAPTransport}) {
        // One pass per transport interface: all three must give the same name the same id, even
        // though they are separate interfaces.
        ITypeInfo* transport = Type(iid);
        EXPECT_EQ(IdOf(transport, u"Security"), 100);
        EXPECT_EQ(IdOf(transport, u"verifyserver"), 101);
        EXPECT_EQ(IdOf(transport, u"CAFile"), 102);
        // TLSInfo is function index 6 yet has id 103, since the three read-write properties before
        // it use two functions and one id each.
        EXPECT_EQ(IdOf(transport, u"TLSInfo"), 103);
    }
    // The session interface numbers its members from 200.
    ITypeInfo* session = Type(IID_ISMTPSession);
    // The position in this array gives the id: the entry at 2 must resolve to 202. New names can
    // only be appended without changing the ids expected of the others.
    const char16_t* sessionNames[] = {u"UseEHLO", u"ServerExtensions", u"lastresponse",
                                      u"Open",    u"Deliver",          u"Close"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(IdOf(session, sessionNames[i]), 200 + i) << i;
    }
    // The signing interface numbers its members from 500.
    ITypeInfo* signing = Type(IID_IMessageSigning);
    // Works like the session names, with base 500; DKIMSign at position 5 must resolve to 505.
    const char16_t* signingNames[] = {u"DKIMDomain",  u"DKIMSelector",         u"dkimkeyfile",
                                      u"DKIMHeaders", u"DKIMCanonicalization", u"DKIMSign"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(IdOf(signing, signingNames[i]), 500 + i) << i;
    }
    // IMessage2 numbers its members from 300.
    ITypeInfo* message2 = Type(IID_IMessage2);
    EXPECT_EQ(IdOf(message2, u"MessageID"), 300);
    // Second name, though its getter is function index 2: the MessageID pair before it takes
    // indexes 0 and 1 but only id 300.
    EXPECT_EQ(IdOf(message2, u"generatemessageid"), 301);
    EXPECT_EQ(IdOf(message2, u"GetAttachmentContentType"), 302);
    EXPECT_EQ(IdOf(message2, u"AddAttachmentAs"), 303);
    // The login interface numbers its members from 400.
    ITypeInfo* login = Type(IID_IMailLogin);
    EXPECT_EQ(IdOf(login, u"Mechanism"), 400);
    EXPECT_EQ(IdOf(login, u"accesstoken"), 401);
    EXPECT_EQ(IdOf(login, u"AllowPlainText"), 402);
    // Ids keep counting through the read-only properties, so this one follows AllowPlainText
    // directly.
    EXPECT_EQ(IdOf(login, u"MechanismUsed"), 403);
    EXPECT_EQ(IdOf(login, u"LoginResponse"), 404);
    // The trace interface numbers its members from 600.
    ITypeInfo* trace = Type(IID_IProtocolTrace);
    EXPECT_EQ(IdOf(trace, u"TraceEnabled"), 600);
    EXPECT_EQ(IdOf(trace, u"trace"), 601);
    // The envelope interface numbers its members from 700.
    ITypeInfo* envelope = Type(IID_ISMTPEnvelope);
    EXPECT_EQ(IdOf(envelope, u"EnvelopeFrom"), 700);
    EXPECT_EQ(IdOf(envelope, u"enveloperecipients"), 701);
    EXPECT_EQ(IdOf(smtp, u"timeoutms"), 7);
    // TimeoutMS: getter and setter share id 7; the setter's slot lies between GetMX and GetMXIP.
    const FUNCDESC* getter = Func(smtp, 10);
    // Indexes 13, 14 and 15 are adjacent functions in the ISMTP table; the name check on GetMX
    // further down confirms that they are the ones meant.
    const FUNCDESC* getMx = Func(smtp, 13);
    const FUNCDESC* setter = Func(smtp, 14);
    const FUNCDESC* getMxIp = Func(smtp, 15);
    EXPECT_EQ(getter->memid, 7);
    EXPECT_EQ(setter->memid, 7);
    EXPECT_EQ(setter->invkind, INVOKE_PROPERTYPUT);
    EXPECT_EQ(corvelin::ToNarrow(getMx->name), "GetMX");
    // The two comparisons are relative, so they hold wherever the interface's first slot lies: if
    // GetMX is at slot n, the setter must be at n + 1 and GetMXIP at n + 2.
    EXPECT_EQ(setter->vtableSlot, getMx->vtableSlot + 1);
    EXPECT_EQ(getMxIp->vtableSlot, setter->vtableSlot + 1);
    // Ties the library's number to the compiled header, so a caller built against corvelin.h and
    // one that reads the type library reach the same method.
    EXPECT_EQ(SlotOf(&ISMTP::put_TimeoutMS), setter->vtableSlot);
}

TEST_F(CorvelinTypeLib, ArgumentsResultsAndHelpStrings) {
    ITypeInfo* message = Type(IID_IMessage);
    ITypeInfo* smtp = Type(IID_ISMTP);
    ITypeInfo* pop3 = Type(IID_IPOP3);
    // The index is a function index, as in the slot tables, so smtp 14 is the TimeoutMS setter and
    // pop3 15 is RetrieveHeader. A getter and its setter can carry different texts, as message 32
    // and 33 do.
    const struct {
        ITypeInfo* info;
        UINT index;
        const char* help;
    } helps[] = {
        {message, 9, ""},  // GetRef has none
        {message, 32, "Character set name"},
        {message, 33, "property CharSet"},
        {smtp, 14, "Timeout value in miliseconds for comunication with SMTP server"},
        {pop3, 15,
         "Retrieves a header of the message from the server. This method fills header values of "
         "Message object, but doesn't retrieve message text or attachments."},
    };
    for (const auto& h : helps) {
        // The whole text must match exactly, spelling and punctuation included, so any edit to a
        // help string in the library fails here.
        EXPECT_EQ(corvelin::ToNarrow(Func(h.info, h.index)->helpString), h.help) << h.index;
    }
    const FUNCDESC* save = Func(message, 29);  // SaveAttachment(Index long, FilePath string)
    // Fatal, since the checks below read params[0] and params[1].
    ASSERT_EQ(save->cParams, 2);
    EXPECT_EQ(corvelin::ToNarrow(save->params[0].name), "Index");
    EXPECT_EQ(save->params[0].type.vt, VT_I4);
    EXPECT_EQ(corvelin::ToNarrow(save->params[1].name), "FilePath");
    EXPECT_EQ(save->params[1].type.vt, VT_BSTR);
    // VT_VOID means that the method hands no value back; the Date getter on the next line shows
    // the other case, where result carries the property's type.
    EXPECT_EQ(save->result.vt, VT_VOID);
    EXPECT_EQ(Func(message, 24)->result.vt, VT_DATE);  // get_Date

    ITypeInfo* ref = nullptr;
    const FUNCDESC* send = Func(smtp, 4);
    // The hrefType field only has a meaning when the type is VT_USERDEFINED, so that is settled
    // before the handle is resolved.
    ASSERT_EQ(send->params[0].type.vt, VT_USERDEFINED);
    // The handle is relative to the type info it was found in, so it must be resolved through
    // smtp; the one from retrieve below goes through pop3 for the same reason.
    ASSERT_EQ(smtp->GetRefTypeInfo(send->params[0].type.hrefType, &ref), S_OK);
    TYPEATTR attr{};
    ref->GetTypeAttr(&attr);
    EXPECT_EQ(attr.guid, IID_IMessage);
    // This reference didn't come from Type(), so it isn't in m_held and is released by hand,
    // before ref is filled again.
    ref->Release();
    const FUNCDESC* retrieve = Func(pop3, 15);
    // RetrieveHeader returns a message object, so its result is a reference to another type,
    // checked by resolving it back to IMessage.
    ASSERT_EQ(pop3->GetRefTypeInfo(retrieve->result.hrefType, &ref), S_OK);
    ref->GetTypeAttr(&attr);
    EXPECT_EQ(attr.guid, IID_IMessage);
    ref->Release();
}

TEST_F(CorvelinTypeLib, EnumerationsAndClasses) {
    // The index picks the enumeration by its place in the library: 2 is _MessagePriorityLevel and
    // 7 is _SMTPLoginMethod. The values are the header's enumerators, so the loop checks that
    // library and header agree.
    const struct {
        UINT index;
        const char* name;
        LONG value;
    } constants[] = {{2, "Normal", Normal},
                     {2, "Lowest", Lowest},
                     {7, "NoLoginMethod", NoLoginMethod},
                     {7, "LoginPlainMethod", LoginPlainMethod}};
    for (const auto& c : constants) {
        ITypeInfo* info = nullptr;
        // GetTypeInfo gives out a reference that the fixture doesn't track; it is released at the
        // end of each round.
        ASSERT_EQ(m_lib->GetTypeInfo(c.index, &info), S_OK);
        TYPEATTR attr{};
        info->GetTypeAttr(&attr);
        // Constants are searched by name, in whatever order the library lists them. Without this
        // flag, a missing constant would never reach the value comparison and the test would pass.
        bool found = false;
        for (UINT i = 0; i < attr.cVars; ++i) {
            const VARDESC* var = nullptr;
            info->GetVarDesc(i, &var);
            if (corvelin::ToNarrow(var->name) == c.name) {
                found = true;
                EXPECT_EQ(var->value, c.value) << c.name;
            }
        }
        EXPECT_TRUE(found) << c.name;
        info->Release();
    }
    // The loop would still pass if header and library changed together, so two values are fixed as
    // literals too.
    EXPECT_EQ(Normal, 3);
    EXPECT_EQ(NoLoginMethod, 0);

    // SMTP's default source is its event interface; Message has none.
    ITypeInfo* smtp = Type(CLSID_SMTP);
    ITypeInfo* message = Type(CLSID_Message);
    TYPEATTR attr{};
    smtp->GetTypeAttr(&attr);
    // Fatal, because index 1, read below, exists only if the class lists two interfaces.
    ASSERT_EQ(attr.cImplTypes, 2);
    INT flags = 0;
    smtp->GetImplTypeFlags(1, &flags);
    // Both bits must be set and no others: 1 for default and 2 for source, together 3. An event
    // client looks for this combination to find the interface it should implement.
    EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    message->GetTypeAttr(&attr);
    // With a single entry, there is no room for an event source beside the class's own interface.
    EXPECT_EQ(attr.cImplTypes, 1);
}

}  // namespace
