#pragma once

#include <string>
#include <string_view>

namespace standin {

std::string base64(std::string_view bytes);
// The URI a navigate-to-string loads: the UTF-8 document in base64.
std::string html_data_uri(std::string_view utf8_document);

}  // namespace standin
