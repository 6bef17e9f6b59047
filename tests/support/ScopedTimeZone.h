// Sets TZ for the life of the object and puts the previous value back afterwards, so that a test
// can read local times in a zone of its choosing.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace corvelin::test {

class CScopedTimeZone {
public:
    explicit CScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CScopedTimeZone() {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    CScopedTimeZone(const CScopedTimeZone&) = delete;
    CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

}  // namespace corvelin::test
