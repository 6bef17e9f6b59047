// The functions libcorvelin.so exports, and its start and stop.
//
// Start and stop are the library's load and unload (ELF constructor and destructor functions).
// Nothing else happens there: this platform's sockets need no start-up or clean-up.
#include "component/Module.h"
#include "module/ComponentObjectMap.h"
#include "module/ModuleResources.h"

namespace {

__attribute__((constructor)) void StartModule() {
    corvelin::Module().Init(corvelin::ComponentObjectMap(), corvelin::ComponentResources());
}

__attribute__((destructor)) void StopModule() {
    corvelin::Module().Term();
}

}  // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return corvelin::Module().GetClassObject(clsid, riid, object);
}

HRESULT DllCanUnloadNow() {
    return corvelin::Module().CanUnloadNow();
}

HRESULT DllRegisterServer() {
    return corvelin::Module().RegisterServer();
}

HRESULT DllUnregisterServer() {
    return corvelin::Module().UnregisterServer();
}

HRESULT DllGetResource(const char* type, UINT id, const void** data, size_t* size) {
    return corvelin::Module().GetResource(type, id, data, size);
}
}
