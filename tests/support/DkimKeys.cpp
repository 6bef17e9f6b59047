/*
 * Prepares DKIM keys through a shell script and has outside programs judge signatures made with
 * them. The constructor must succeed first, since the later calls pass the same directory on to
 * those programs. Texts are written to files and then take the same path as message files, while
 * the body hash is cut out of a signature that opendkim-testmsg prints.
 */
#include "tests/support/DkimKeys.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "tests/support/ChildProgram.h"
#include "tests/support/TempDirectory.h"

namespace corvelin::test {

CDkimKeys::CDkimKeys(std::string directory) : m_directory(std::move(directory)) {
    const std::string script = std::string(CORVELIN_TEST_SUPPORT_DIR) + "/make_dkim_keys.sh";
    m_made = RunChild({"/bin/sh", script, m_directory}).exitCode == 0;
}

// The exit code is not looked at, so a script that fails shows only in the lines it printed;
// compare the result's size with that of files before indexing.
std::vector<std::string> CDkimKeys::Verify(const std::vector<std::string>& files) const {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(CORVELIN_TEST_SUPPORT_DIR) + "/dkim_verify.py",
                                     m_directory};
    argv.insert(argv.end(), files.begin(), files.end());
    std::istringstream lines(RunChild(argv).out);
    std::vector<std::string> results;
    for (std::string line; std::getline(lines, line);) {
        results.push_back(line);
    }
    return results;
}

std::vector<std::string> CDkimKeys::VerifyTexts(const std::vector<std::string>& texts) const {
    CTempDirectory scratch("dkim-verify");
    std::vector<std::string> files;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        files.push_back(scratch.PathOf(std::to_string(i) + ".eml"));
        // The temporary stream closes at the end of this statement, so each file is complete
        // before Verify starts the script.
        std::ofstream(files.back(), std::ios::binary) << texts[i];
    }
    return Verify(files);
}

std::string CDkimKeys::OpendkimBodyHash(const std::string& text) const {
    const std::string signedText =
        RunChild({"/usr/sbin/opendkim-testmsg", "-C", "-d", "example.test", "-s", "rsa", "-k",
                  Key("rsa"), "-t", m_directory},
                 text)
            .out;
    // The first field of its output is its signature, folded; bh= holds base64 alone.
    const std::size_t field = signedText.find("DKIM-Signature:");
    // When field is npos this search finds nothing either, so both failures end in the empty
    // result below.
    const std::size_t tag = signedText.find(" bh=", field);
    if (field != 0 || tag == std::string::npos) {
        return "";
    }
    std::string hash;
    // Starts past the four characters of " bh=" and drops folding white space, so "ab", CR LF, a
    // tab and "cd=;" give "abcd=".
    for (std::size_t i = tag + 4; i < signedText.size() && signedText[i] != ';'; ++i) {
        if (signedText[i] != ' ' && signedText[i] != '\t' && signedText[i] != '\r' &&
            signedText[i] != '\n') {
            hash.push_back(signedText[i]);
        }
    }
    return hash;
}

}  // namespace corvelin::test
