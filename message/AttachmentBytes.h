// The bytes of an attachment as its base64 rendering takes them: from the data a part holds,
// or read from its file, in slices of whole 76-character lines, so that neither a copy of the
// data nor the whole file is held beside the rendering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileReader.h"
#include "platform/Types.h"

class CAttachmentBytes {
public:
    // Bytes in a slice: whole lines of 57 bytes, the 76 characters of one base64 line.
    static constexpr std::size_t SLICE = 57 * 1024;

    // The data itself is read, not copied; it must outlive the reader.
    void Hold(const BYTE* data, std::size_t size);
    // Opens the file for reading (CFileReader::Open, at most maxSize bytes); false, with the
    // thread's last error set, where that fails.
    bool OpenFile(const std::string& path, std::uint64_t maxSize);
    // The number of bytes; the slices may add up to fewer when a file shrinks meanwhile.
    std::uint64_t Size() const;

    // The next slice: SLICE bytes, fewer only for the last one; empty at the end. False, with
    // the thread's last error set, when reading the file fails.
    bool Next(std::string_view& slice);

private:
    const BYTE* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_at = 0;
    bool m_fromFile = false;
    corvelin::CFileReader m_file;
    std::unique_ptr<char[]> m_buffer;
};
