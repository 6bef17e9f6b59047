// Takes the calling thread's error record, as a client reads a failure's source and description.
#pragma once

#include <string>

#include "corvelin/corvelin.h"

namespace corvelin::test {

struct SErrorRecord {
    bool present = false;
    std::string source;
    std::string description;
};

// Hands the record over (the thread's slot is empty afterwards), as GetErrorInfo does.
inline SErrorRecord TakeErrorRecord() {
    SErrorRecord record;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || info == nullptr) {
        return record;
    }
    BSTR source = nullptr;
    BSTR description = nullptr;
    info->GetSource(&source);
    info->GetDescription(&description);
    record.present = true;
    record.source = corvelin::BstrToNarrow(source);
    record.description = corvelin::BstrToNarrow(description);
    SysFreeString(source);
    SysFreeString(description);
    info->Release();
    return record;
}

}  // namespace corvelin::test
