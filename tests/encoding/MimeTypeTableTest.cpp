/*
 * Checks a MIME type database in both directions, type to extension and file name to type, first
 * on a small text held here and then on the system's own file. The last test therefore needs that
 * file installed with the entries it names.
 */
#include "encoding/MimeTypeTable.h"

#include <gtest/gtest.h>

#include <string>

namespace corvelin {
namespace {

// A small database in the format of the platform's file.
const char* const DATABASE =
    "# comment line: text/comment cmt\n"
    "\n"
    "application/pdf\t\t\t\t\tpdf\n"
    "image/jpeg\t\t\t\t\tjpeg jpg jpe\r\n"
    "application/x-listed-bare\n"
    "application/x-twice\n"
    "application/x-twice\t\ttw1 tw2\n"
    "Application/X-Mixed-Case  mix\n"
    "application/x-long\t\tlongextension1\n"
    "   \t\n"
    "text/last    last";

TEST(MimeTypeTable, GivesTheFirstExtensionWithItsPeriod) {
    const CMimeTypeTable table = CMimeTypeTable::Parse(DATABASE);
    // A type listed without extensions gives ".dat" and an unlisted one gives an empty string,
    // which keeps the two apart. The bare first line of application/x-twice does not settle the
    // type: the later line still supplies ".tw1".
    const std::pair<const char*, const char*> cases[] = {
        {"application/pdf", ".pdf"},
        {"image/jpeg", ".jpeg"},
        {"IMAGE/JPEG", ".jpeg"},
        {"application/x-mixed-case", ".mix"},
        {"application/x-twice", ".tw1"},
        {"application/x-long", ".longextension1"},
        {"text/last", ".last"},
        {"application/x-listed-bare", ".dat"},
        {"text/comment", ""},
        {"image/gif", ""},
        {"", ""},
    };
    for (const auto& [type, extension] : cases) {
        EXPECT_EQ(table.Extension(type), extension) << type;
    }
}

// The other way round: every extension of a line names its type; the first line to list one wins.
TEST(MimeTypeTable, GivesTheTypeOfAFileName) {
    const CMimeTypeTable table = CMimeTypeTable::Parse(DATABASE);
    // "photo.JPE" also proves that the CR ending its line is not taken into the last extension.
    // The type comes back in the case the database wrote, though the extension matches in either
    // case.
    const std::pair<const char*, const char*> cases[] = {
        {"a.pdf", "application/pdf"},
        {"photo.JPE", "image/jpeg"},
        {"x.y.jpg", "image/jpeg"},
        {"t.tw2", "application/x-twice"},
        {"m.MIX", "Application/X-Mixed-Case"},
        {"c.cmt", ""},
        {"pdf", ""},
        {"trailing.", ""},
        {"", ""},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(table.ContentType(name), type) << name;
    }
    EXPECT_EQ(CMimeTypeTable::Parse("a/one x\nb/two x y\n").ContentType("f.x"), "a/one");
}

TEST(MimeTypeTable, MissingFileGivesAnEmptyTable) {
    EXPECT_EQ(CMimeTypeTable::Load("/nonexistent/mime.types").Extension("image/gif"), "");
}

// The platform's own database (Debian's media-types).
TEST(ContentTypeToExtension, ReadsThePlatformDatabase) {
    EXPECT_EQ(ContentTypeToExtension("image/gif"), ".gif");
    EXPECT_EQ(ContentTypeToExtension("Application/PDF"), ".pdf");
    // Holds only while the system file lists this type with no extension; an unlisted type gives
    // an empty string, as below.
    EXPECT_EQ(ContentTypeToExtension("application/1d-interleaved-parityfec"), ".dat");
    EXPECT_EQ(ContentTypeToExtension("application/x-corvelin-unlisted"), "");
}

}  // namespace
}  // namespace corvelin
