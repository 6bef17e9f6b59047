// A connection for the dialogue tests: it greets as client.example, and tells the text of the
// failure it keeps ("" while none).
#pragma once

#include <string>

#include "smtp/SMTPConnection.h"

class CTestConnection : public CSMTPConnection {
public:
    CTestConnection() { SetHeloName("client.example"); }
    const std::string& Failure() const { return LastFailure().text; }
};
