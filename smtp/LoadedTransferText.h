// The data of a message sent as the text it was loaded from, rather than written anew: lines
// end in CR LF and nowhere else on the wire (RFC 5321 §2.3.8), so a lone LF or CR, as files
// written on other systems hold them, becomes CR LF. The line end of the last line is left out:
// the end-of-data indication brings its own (§4.1.1.4), and a text that ends in a blank line
// keeps it.
#pragma once

#include <string>
#include <string_view>

std::string LoadedTransferText(std::string_view raw);
