/*
 * Turns test versions into the installer's own lists, computing size and SHA-256 from the content
 * so that they match the files. The incoming list also carries the read-only flag; the installed
 * one does not.
 */
#include "scenario.h"

#include "engine/sha256.h"

namespace harrow::install::test {

FileList list_of(const Version& version) {
    FileList files;
    for (const FileSpec& file : version) files.push_back({file.path, file.content.size(), sha256_hex(file.content)});
    return files;
}

IncomingList incoming_of(const Version& version) {
    IncomingList files;
    for (const FileSpec& file : version) {
        files.push_back({file.path, file.content.size(), sha256_hex(file.content), file.read_only});
    }
    return files;
}

std::string list_text_of(const Version& version) {
    return format_file_list(list_of(version));
}

}  // namespace harrow::install::test
