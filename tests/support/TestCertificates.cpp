/*
 * Runs the certificate script in a child shell and records whether it exited with 0.
 */
#include "tests/support/TestCertificates.h"

#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace corvelin::test {

CTestCertificates::CTestCertificates(std::string directory) : m_directory(std::move(directory)) {
    const std::string script = std::string(CORVELIN_TEST_SUPPORT_DIR) + "/make_certificates.sh";
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", script.c_str(), m_directory.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // After a failed fork child is -1, which waitpid would read as "any child", so it is tested
    // first.
    m_made = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0;
}

}  // namespace corvelin::test
