// A text sink that converts each piece into the automation string returned in the end
// (CBstrWriter), so that a composed message is never held as narrow text beside its UTF-16 form.
#pragma once

#include <memory>

#include "message/TextSink.h"
#include "platform/BstrWriter.h"

class CBstrSink : public CTextSink {
public:
    // Allocates the string once for the bytes told (the composition counts them exactly).
    void Expect(std::uint64_t bytes) override;
    // Pieces beyond the bytes told (an attached file that grew since it was counted) lengthen
    // the string by what they need.
    bool Append(std::string_view piece) override;
    void Mark() override;
    bool Rewind() override;

    // The string for the caller to free; null when memory ran out or the text grew too long.
    BSTR Finish();

private:
    std::unique_ptr<corvelin::CBstrWriter> m_writer;
    std::size_t m_limit = 0;
    std::size_t m_appended = 0;
    corvelin::CBstrWriter::Position m_mark;
};
