// ParseMailTime (encoding/MailDate) and the writer of the Date line (message/HeaderDate). A
// date that reads is written, in the local time of a zone the input picks, as a text that reads
// to the same moment; the written text is in the form RFC 5322 §3.3 gives, so it reads the same
// when a comment follows it.
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <string>

#include "encoding/MailDate.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTarget.h"
#include "message/HeaderDate.h"

namespace {

// Zones with half-hour and 45-minute offsets, daylight saving on either side of the equator.
constexpr const char* ZONES[] = {"UTC",
                                 "Europe/Berlin",
                                 "America/St_Johns",
                                 "Asia/Kolkata",
                                 "Pacific/Chatham",
                                 "Australia/Lord_Howe",
                                 "America/Sao_Paulo",
                                 "Pacific/Kiritimati"};

// Sets TZ for one input and puts back what was there, since other targets share the process.
class CZone {
public:
    explicit CZone(const char* zone) {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        m_old = m_had ? old : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CZone() {
        if (m_had) {
            setenv("TZ", m_old.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

}  // namespace

CORVELIN_FUZZ_TARGET(mail_time) {
    const CZone zone(ZONES[corvelin::fuzz::TakeByte(input) % std::size(ZONES)]);
    std::int64_t seconds = 0;
    if (!ParseMailTime(input, seconds)) {
        FUZZ_CHECK(seconds == 0);
        return;
    }
    // -1 is the stored time of a message without a date, for which the writer writes "now".
    if (seconds == -1) {
        return;
    }
    const std::string written = corvelin::FormatHeaderDate(seconds, "+0000");
    std::int64_t again = 0;
    FUZZ_CHECK(ParseMailTime(written, again));
    FUZZ_CHECK(again == seconds);
    std::int64_t commented = 0;
    FUZZ_CHECK(ParseMailTime(written + " (comment)", commented) && commented == seconds);
}
