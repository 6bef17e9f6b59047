#include "module/ModuleResources.h"

#include "module/CorvelinTypeLib.h"

namespace corvelin {
namespace {

// Registration scripts (format in component/RegistrationScript.h), one per class.
constexpr char MESSAGE_SCRIPT[] =
    "key\tCorvelin.Message.1\tMessage Class\n"
    "key\tCorvelin.Message.1\\CLSID\t{0EC21841-9356-450B-A259-5FCA09D733A1}\n"
    "key\tCorvelin.Message\tMessage Class\n"
    "key\tCorvelin.Message\\CLSID\t{0EC21841-9356-450B-A259-5FCA09D733A1}\n"
    "key\tCorvelin.Message\\CurVer\tCorvelin.Message.1\n"
    "fresh\tCLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}\tMessage Class\n"
    "key\tCLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}\\ProgID\tCorvelin.Message.1\n"
    "key\tCLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}\\VersionIndependentProgID\tCorvelin."
    "Message\n"
    "fresh\tCLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}\\Programmable\n"
    "key\tCLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}\\InprocServer32\t%MODULE%\n"
    "value\tCLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}"
    "\\InprocServer32\tThreadingModel\tApartment\n"
    "key\tCLSID\\{0EC21841-9356-450B-A259-5FCA09D733A1}\\TypeLib\t{6B84E3EA-F28E-4F91-BF14-"
    "86A5970A8640}\n";

// Tabs separate the fields of a script line and \n ends it. Adjacent literals join into one
// string, so where a long line is split over two literals, only the second may carry the \n. The
// class's CLSID recurs in nearly every line and has to be the same in all of them, while the
// TypeLib identifier is shared by all three scripts.
constexpr char SMTP_SCRIPT[] =
    "key\tCorvelin.SMTP.1\tSMTP Class\n"
    "key\tCorvelin.SMTP.1\\CLSID\t{1772DC85-E837-4FA4-8083-FD0D6E1ADAA2}\n"
    "key\tCorvelin.SMTP\tSMTP Class\n"
    "key\tCorvelin.SMTP\\CLSID\t{1772DC85-E837-4FA4-8083-FD0D6E1ADAA2}\n"
    "key\tCorvelin.SMTP\\CurVer\tCorvelin.SMTP.1\n"
    "fresh\tCLSID\\{1772DC85-E837-4FA4-8083-FD0D6E1ADAA2}\tSMTP Class\n"
    "key\tCLSID\\{1772DC85-E837-4FA4-8083-FD0D6E1ADAA2}\\ProgID\tCorvelin.SMTP.1\n"
    "key\tCLSID\\{1772DC85-E837-4FA4-8083-FD0D6E1ADAA2}\\VersionIndependentProgID\tCorvelin.SMTP\n"
    "fresh\tCLSID\\{1772DC85-E837-4FA4-8083-FD0D6E1ADAA2}\\Programmable\n"
    "key\tCLSID\\{1772DC85-E837-4FA4-8083-FD0D6E1ADAA2}\\InprocServer32\t%MODULE%\n"
    "value\tCLSID\\{1772DC85-E837-4FA4-8083-FD0D6E1ADAA2}"
    "\\InprocServer32\tThreadingModel\tApartment\n"
    "key\tCLSID\\{1772DC85-E837-4FA4-8083-FD0D6E1ADAA2}\\TypeLib\t{6B84E3EA-F28E-4F91-BF14-"
    "86A5970A8640}\n";

constexpr char POP3_SCRIPT[] =
    "key\tCorvelin.POP3.1\tPOP3 Class\n"
    "key\tCorvelin.POP3.1\\CLSID\t{65220C44-74E5-42FF-94EA-FDF11C17D7B2}\n"
    "key\tCorvelin.POP3\tPOP3 Class\n"
    "key\tCorvelin.POP3\\CLSID\t{65220C44-74E5-42FF-94EA-FDF11C17D7B2}\n"
    "key\tCorvelin.POP3\\CurVer\tCorvelin.POP3.1\n"
    "fresh\tCLSID\\{65220C44-74E5-42FF-94EA-FDF11C17D7B2}\tPOP3 Class\n"
    "key\tCLSID\\{65220C44-74E5-42FF-94EA-FDF11C17D7B2}\\ProgID\tCorvelin.POP3.1\n"
    "key\tCLSID\\{65220C44-74E5-42FF-94EA-FDF11C17D7B2}\\VersionIndependentProgID\tCorvelin.POP3\n"
    "fresh\tCLSID\\{65220C44-74E5-42FF-94EA-FDF11C17D7B2}\\Programmable\n"
    "key\tCLSID\\{65220C44-74E5-42FF-94EA-FDF11C17D7B2}\\InprocServer32\t%MODULE%\n"
    "value\tCLSID\\{65220C44-74E5-42FF-94EA-FDF11C17D7B2}"
    "\\InprocServer32\tThreadingModel\tApartment\n"
    "key\tCLSID\\{65220C44-74E5-42FF-94EA-FDF11C17D7B2}\\TypeLib\t{6B84E3EA-F28E-4F91-BF14-"
    "86A5970A8640}\n";
constexpr char IMAP_SCRIPT[] =
    "key\tCorvelin.IMAP.1\tIMAP Class\n"
    "key\tCorvelin.IMAP.1\\CLSID\t{AACA6EFA-95A4-40AA-AFB0-4B9F2E15B8C0}\n"
    "key\tCorvelin.IMAP\tIMAP Class\n"
    "key\tCorvelin.IMAP\\CLSID\t{AACA6EFA-95A4-40AA-AFB0-4B9F2E15B8C0}\n"
    "key\tCorvelin.IMAP\\CurVer\tCorvelin.IMAP.1\n"
    "fresh\tCLSID\\{AACA6EFA-95A4-40AA-AFB0-4B9F2E15B8C0}\tIMAP Class\n"
    "key\tCLSID\\{AACA6EFA-95A4-40AA-AFB0-4B9F2E15B8C0}\\ProgID\tCorvelin.IMAP.1\n"
    "key\tCLSID\\{AACA6EFA-95A4-40AA-AFB0-4B9F2E15B8C0}\\VersionIndependentProgID\tCorvelin.IMAP\n"
    "fresh\tCLSID\\{AACA6EFA-95A4-40AA-AFB0-4B9F2E15B8C0}\\Programmable\n"
    "key\tCLSID\\{AACA6EFA-95A4-40AA-AFB0-4B9F2E15B8C0}\\InprocServer32\t%MODULE%\n"
    "value\tCLSID\\{AACA6EFA-95A4-40AA-AFB0-4B9F2E15B8C0}"
    "\\InprocServer32\tThreadingModel\tApartment\n"
    "key\tCLSID\\{AACA6EFA-95A4-40AA-AFB0-4B9F2E15B8C0}\\TypeLib\t{6B84E3EA-F28E-4F91-BF14-"
    "86A5970A8640}\n";
constexpr char PROJECT_NAME[] = "Corvelin";

// The version block: language US English (0409), Unicode (04b0), then the fixed strings and the
// numeric file and product versions.
constexpr char VERSION_BLOCK[] =
    "Translation=040904b0\n"
    "FileDescription=Corvelin Module\n"
    "FileVersion=3,2\n"
    "InternalName=Corvelin\n"
    "OriginalFilename=Corvelin.DLL\n"
    "ProductName=Corvelin Module\n"
    "ProductVersion=3, 2, 0, 0\n"
    "FileVersionNumber=3.0.0.0\n"
    "ProductVersionNumber=3.2.0.0\n";

// Taking the array by reference keeps its length N, which counts the terminating zero; "Corvelin"
// has N 9 and gives a view of 8 characters.
template <size_t N>
constexpr std::string_view Text(const char (&text)[N]) {
    return {text, N - 1};
}

}  // namespace

const SResource* ComponentResources() {
    static const SResource RESOURCES[] = {
        {RT_TYPELIB, IDR_TYPELIB, CorvelinTypeLibrary()},
        {RT_STRING, IDS_PROJNAME, Text(PROJECT_NAME)},
        {RT_REGISTRY, IDR_MESSAGE, Text(MESSAGE_SCRIPT)},
        {RT_REGISTRY, IDR_SMTP, Text(SMTP_SCRIPT)},
        {RT_REGISTRY, IDR_POP3, Text(POP3_SCRIPT)},
        {RT_REGISTRY, IDR_IMAP, Text(IMAP_SCRIPT)},
        {RT_VERSION, IDR_VERSION, Text(VERSION_BLOCK)},
        {},
    };
    return RESOURCES;
}

}  // namespace corvelin
