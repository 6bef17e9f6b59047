// corvelin members: the member reference of the registered component's type library.
#include <cstdio>

#include "tools/corvelin/DispatchObject.h"
#include "tools/corvelin/Failure.h"
#include "tools/corvelin/MemberReference.h"
#include "tools/corvelin/Subcommand.h"

namespace corvelin::cli {

namespace {

constexpr std::string_view HELP =
    "usage: corvelin members\n"
    "Prints every class of the registered component with its interfaces, their properties and\n"
    "methods, types and help strings, and the enumerations, in Markdown (the README's member\n"
    "reference).\n";

int Run(const CArguments& arguments) {
    if (!arguments.Operands().empty()) {
        throw UsageError("unexpected operand \"" + arguments.Operands()[0] + "\"");
    }
    // The help strings are UTF-8 here, whatever the bytes of other commands.
    corvelin::SetThreadCodePage(65001);
    // Made only to reach the type library through its type information; no member of the message
    // is called.
    CDispatchObject message = CDispatchObject::Create("Corvelin.Message");
    ITypeInfo* info = nullptr;
    ITypeLib* lib = nullptr;
    UINT index = 0;
    // GetContainingTypeLib runs only when GetTypeInfo succeeded, so info is set by then. If the
    // second call is the one that failed, info is still held and must be released before the
    // throw.
    if (FAILED(message.Get()->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) ||
        FAILED(info->GetContainingTypeLib(&lib, &index))) {
        if (info != nullptr) {
            info->Release();
        }
        throw MailFailure("the component's type library cannot be read");
    }
    // The text owns its characters, so both references can go before it is printed.
    const std::string reference = MemberReference(*lib);
    lib->Release();
    info->Release();
    std::fwrite(reference.data(), 1, reference.size(), stdout);
    return EXIT_OK;
}

}  // namespace

// The command has no options of its own, hence the empty list; Run refuses operands.
const SSubcommand& MembersCommand() {
    static const SSubcommand command{
        "members", "print the member reference of every class", HELP, {}, Run};
    return command;
}

}  // namespace corvelin::cli
