/*
 * Writes a message to standard output as plain lines, reading each value from the message object
 * by member name. PrintMessage begins with PrintFields, so a full report and a header report show
 * the same fields in the same order. Header texts go through PrintField and the two bodies through
 * PrintSection, and both print nothing for an empty value.
 */
#include "tools/corvelin/MessageReport.h"

#include <cstdio>
#include <string>

namespace corvelin::cli {

namespace {

void PrintField(const char* name, const std::string& value) {
    if (!value.empty()) {
        std::printf("%s: %s\n", name, value.c_str());
    }
}

// A date that does not convert gives an empty string, which makes PrintField leave out the Date
// line.
std::string FormatDate(DATE date) {
    SYSTEMTIME time{};
    if (VariantTimeToSystemTime(date, &time) == FALSE) {
        return std::string();
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute, time.wSecond);
    return text;
}

// Prints text after its heading, ending it with a line end when it has none.
void PrintSection(const char* heading, const std::string& text) {
    if (text.empty()) {
        return;
    }
    std::printf("--- %s\n", heading);
    // fwrite takes the length, so a NUL inside the text does not cut it short as %s would.
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.back() != '\n') {
        std::fputc('\n', stdout);
    }
}

}  // namespace

void PrintFields(CDispatchObject& message) {
    PrintField("From", message.GetText("Sender"));
    PrintField("To", message.GetText("Recipients"));
    PrintField("Cc", message.GetText("RecipientsCC"));
    PrintField("Bcc", message.GetText("RecipientsBCC"));
    PrintField("Reply-To", message.GetText("ReplyTo"));
    PrintField("Subject", message.GetText("Subject"));
    PrintField("Date", FormatDate(message.Get("Date").Date()));
    // Number also gives 0 for a value that does not convert, so that prints no line either.
    const LONG priority = message.Get("PriorityLevel").Number();
    if (priority != 0) {
        std::printf("Priority: %ld\n", static_cast<long>(priority));
    }
}

void PrintMessage(CDispatchObject& message) {
    PrintFields(message);
    std::printf("Charset: %s\n", message.GetText("CharSet").c_str());
    std::printf("Size: %ld bytes\n", static_cast<long>(message.Call("GetSize").Number()));
    PrintSection("text", message.GetText("Text"));
    PrintSection("html", message.GetText("TextHTML"));
    const LONG count = message.Call("GetAttachmentCount").Number();
    if (count > 0) {
        std::printf("--- attachments\n");
    }
    // Positions start at 0: with a count of 2 the loop asks for 0 and 1.
    for (LONG index = 0; index < count; ++index) {
        COwnedVariant position(index);
        const std::string name = message.CallText("GetAttachmentName", {position.Get()});
        const LONG size = message.Call("GetAttachmentSize", {position.Get()}).Number();
        std::printf("%s (%ld bytes)\n", name.c_str(), static_cast<long>(size));
    }
}

}  // namespace corvelin::cli
