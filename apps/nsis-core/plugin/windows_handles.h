#pragma once
// Deletion through handles: every entry is opened without following a link, checked on that
// handle and deleted through it, and folders are listed from their own handle. A junction or link
// swapped in for a checked entry cannot redirect an elevated deletion: the check and the deletion
// act on the same object, and an entry that is not where its folder's handle says it is (Wine
// opens a link's target even when asked not to) is left alone.
#include <functional>
#include <string>
#include <string_view>

namespace harrow::plugin {

// What an entry is, as the deletion sees it: a folder it goes into, a file it deletes, or anything
// else (a link, a junction, an entry that moved or cannot be read), which it leaves as it is.
enum class HandleEntry { Folder, File, Other };

// ATTRIBUTES as read on the entry's own handle (INVALID_FILE_ATTRIBUTES when it could not be
// opened); IN_PLACE: the handle's final path is the one the entry was opened by.
HandleEntry classify_entry(unsigned long attributes, bool in_place);
// "dir", "file" or "link", as the test hook reports a decision.
std::string_view entry_word(HandleEntry entry);

// What the entry at PATH is, opened as the deletion opens it; its attributes in `attributes`.
HandleEntry entry_at(std::string_view path, unsigned long& attributes);

// Test builds: called with an entry's path after its handle was opened and checked, before the
// deletion acts on it (a test swaps the entry for a link there).
using BeforeDelete = std::function<void(const std::string& path)>;

// What an open handle is on, as the file system tells it: its final path ("" when it cannot say;
// Wine gives a link's target, so it differs from the path the entry was opened by) and its
// attributes (INVALID_FILE_ATTRIBUTES when unreadable). Paths compare ignoring case.
std::wstring final_path(void* handle);
bool same_path(const std::wstring& a, const std::wstring& b);
unsigned long attributes_on(void* handle);

// RELATIVE below DIRECTORY, '\'-separated.
std::string join(std::string_view directory, std::string_view relative);

enum class FileDeletion { Deleted, Absent, NotPlain, Failed };

// A folder this program owns, reached by its path (links on the way to it are the user's choice);
// the entries below it are checked against its final path, so a link anywhere below it is never
// gone through.
class OwnFolder {
public:
    explicit OwnFolder(std::string_view path);
    // Deletes the plain file at RELATIVE (read-only too) through its handle.
    FileDeletion delete_file(std::string_view relative, const BeforeDelete& hook = {}) const;
    // Removes the folder at RELATIVE when it is empty and a plain folder; true when it is gone.
    bool remove_empty_folder(std::string_view relative) const;

private:
    std::string path_;
    std::wstring final_;  // "" when the folder cannot be opened: nothing below it is touched
};

struct TreeRemoval {
    bool gone = false;        // the folder no longer exists
    bool links_left = false;  // a link inside it (or the folder itself) was left as it is
};
// Deletes the folder at PATH and everything in it that is not a link; up to three passes, for an
// entry a listing missed while others were deleted.
TreeRemoval remove_tree(std::string_view path, const BeforeDelete& hook = {});

}  // namespace harrow::plugin
