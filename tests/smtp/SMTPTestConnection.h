// A connection that keeps every failure text it reports, for the dialogue tests.
#pragma once

#include <string>
#include <vector>

#include "smtp/SMTPConnection.h"

class CTestConnection : public CSMTPConnection {
public:
    CTestConnection() { SetHeloName("client.example"); }
    void OnError(const std::string& text) override { m_errors.push_back(text); }

    std::vector<std::string> m_errors;
};
