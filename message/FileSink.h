// A text sink that writes into a file that replaces its target only when complete
// (corvelin::CAtomicFileWriter), gathering small pieces into writes of a buffer's size.
#pragma once

#include <cstdint>
#include <string>

#include "message/TextSink.h"
#include "platform/AtomicFile.h"

class CFileSink : public CTextSink {
public:
    // Pieces gather until this many bytes are buffered.
    static constexpr std::size_t BUFFER = 256 * 1024;

    // file must be open and outlive the sink.
    explicit CFileSink(corvelin::CAtomicFileWriter& file) : m_file(file) {}

    void Expect(std::uint64_t /*bytes*/) override {}
    // False once a write failed (the thread's last error tells why).
    bool Append(std::string_view piece) override;
    void Mark() override { m_mark = m_written + m_buffer.size(); }
    // What was written since the mark is cut off the file again.
    bool Rewind() override;

    // Writes what is buffered; false when that or an earlier write failed.
    bool Flush();

private:
    corvelin::CAtomicFileWriter& m_file;
    std::string m_buffer;
    std::uint64_t m_written = 0;
    std::uint64_t m_mark = 0;
    bool m_failed = false;
};
