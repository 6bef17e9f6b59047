/*
 * Sets an environment variable to a path in the object's own temporary folder and unsets it on
 * destruction.
 */
#include "tests/support/PrivateRegistry.h"

#include <stdlib.h>

namespace corvelin::test {

CPrivateRegistry::CPrivateRegistry(std::string_view file) : m_file(m_directory.PathOf(file)) {
    setenv("CORVELIN_REGISTRY", m_file.c_str(), 1);
}

CPrivateRegistry::~CPrivateRegistry() {
    unsetenv("CORVELIN_REGISTRY");
}

}  // namespace corvelin::test
