#include "smtp/SMTPAuthOffer.h"

#include "encoding/AsciiCase.h"
#include "sasl/SaslChoice.h"
#include "smtp/SMTPReplyParser.h"

std::vector<std::string> CSMTPAuthOffer::Mechanisms(std::string_view ehloReply,
                                                    std::string_view lineEnd) {
    std::vector<std::string> names;
    if (lineEnd.empty()) {
        return names;
    }
    std::size_t start = ehloReply.find(lineEnd);
    while (start != std::string_view::npos) {
        start += lineEnd.size();
        const std::size_t end = ehloReply.find(lineEnd, start);
        const std::string_view line =
            ehloReply.substr(start, end == std::string_view::npos ? end : end - start);
        int code = 0;
        if (CSMTPReplyParser::LineCode(line, code) && line.size() > 8 &&
            corvelin::StartsWithIgnoringCase(line.substr(4), "AUTH") &&
            (line[8] == ' ' || line[8] == '=')) {
            for (std::string& name : CSaslChoice::ParseOffer(line.substr(9))) {
                if (!CSaslChoice::Offers(names, name)) {
                    names.push_back(std::move(name));
                }
            }
        }
        start = end;
    }
    return names;
}
