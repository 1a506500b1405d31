// Maps the game's paths (code page 932, backslash separators, relative to the game folder) to host
// paths, and the few file operations the game needs through that mapping.
//
// The game folder is the current folder. Every file inside it is opened, made, renamed, removed and
// listed beneath the folder's own descriptor (platform/fs/beneath.h), never again by its name after
// a check: a folder on the way swapped for a symbolic link in between cannot lead a read or a write
// out of the game folder, nor a write through any link. An absolute path into the game folder is a
// game file like any other. Paths the program names elsewhere (an absolute path outside the game
// folder, one that climbs above it) are the program's own and are opened by their names.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

enum class PathOrigin {
  Program,  // a path the program itself builds: may be absolute
  Data,     // a path that comes from data or a player's file: must stay inside the game folder
  Host,     // a path of the host as it stands (the game folder's own place, the run log): its bytes
            // are the system's names, never converted or matched; a write never follows a link at
            // its last name, and a relative one that does not climb out is opened beneath the game
            // folder as a game path is
};

// The components of a game path, split at slashes and at backslashes that are not the trail byte of a
// two-byte character. Empty components are kept ("a\\b" gives "a", "", "b").
std::vector<std::string> SplitGamePath(const std::string& gamePath);
// Whether a game path is absolute: it starts with a separator or a drive letter.
bool IsAbsoluteGamePath(const std::string& gamePath);

// The host path for a game path. Components are split at backslashes that are not trail bytes and
// at slashes, converted to UTF-8, and matched without regard to case, folder by folder, when the
// exact name is missing. A zero byte ends the path. Returns "" for a refused path: empty, a drive
// letter, a path through a symbolic link inside the game folder that leads out of it (an absolute
// link counts as one; nothing past such a link is looked at or listed), or, for data paths, an
// absolute path or a ".." component. An absolute path into the game folder comes back relative to it.
std::string ResolveHostPath(const std::string& gamePath, PathOrigin origin = PathOrigin::Program);

// The game path (code page 932) of the symbolic link inside the game folder, among the folders on
// the way to a game path's last name, that keeps anything from being written there, or "" when there
// is none: the first such link that leads out of the game folder (*outside), where nothing is read or
// listed either, else the first.
std::string GamePathFolderLink(const std::string& gamePath, PathOrigin origin, bool* outside);

// Why a symbolic link inside the game folder keeps a path from being read or written, in a few words
// (ASCII but for the link's game path): one that leads out of the game folder (`absolute`: one that
// names an absolute path, which counts as leading out wherever it points), or one that stays inside,
// which saves are never written through.
std::string SymbolicLinkRefusal(const std::string& link, bool outside, bool absolute = false);
// Why a write of a game path does not pass the folders on its way: the link GamePathFolderLink names,
// in SymbolicLinkRefusal's words; "" when there is none.
std::string GamePathFolderLinkRefusal(const std::string& gamePath, PathOrigin origin);

// fopen through the resolver; null when the path is refused or the open fails. Only a regular file is
// opened, and nothing waits: a named pipe, a device or a folder in its place fails as a missing file
// does (errno ENODEV, EISDIR for a folder), since a game folder unpacked from an archive may hold
// anything. A file opened for writing that passes a file-size limit fails its write (the limit's
// signal is ignored), as on a full disk.
FILE* OpenGameFile(const std::string& gamePath, const char* mode, PathOrigin origin = PathOrigin::Program);
// What the calling thread's last open of a game file to read met (OpenGameFile and the calls built on
// it), and apart from it its last open to write or rename (RenameGameFile, recorded under the new
// name), for a failure's message: why it failed, as that call met it, never from a later look at the
// file, which another program may have changed since. `why` is "" when the call succeeded (what the
// file holds is then its reader's to judge), else a few words (ASCII but for a game path, code page
// 932): the system's reason, or what was refused: a path from data that leads out of the game folder,
// a symbolic link (SymbolicLinkRefusal), something that is no regular file in the file's place, a file
// larger than its kind may hold.
struct GameFileOutcome {
  std::string path;  // the game path as the call was given it; "" before the thread's first
  std::string why;
};
const GameFileOutcome& LastGameFileRead();
const GameFileOutcome& LastGameFileWrite();
// A reader's own refusal of a file it opened (a newer program's file), for LastGameFileRead to say.
void NoteGameFileReadRefused(const std::string& gamePath, std::string why);
// OpenGameFile for reading a file of at most maxBytes: a larger one is refused before anything of it
// is read, with errno EFBIG. Each reader of game files passes the limit that fits its format.
FILE* OpenGameFileToRead(const std::string& gamePath, PathOrigin origin, uint64_t maxBytes);
// Writes what the stream buffers and flushes the file's bytes to the disk; false on a failure.
bool SyncGameFile(FILE* fp);
// What a reader makes of the first bytes of a file (fewer in a shorter file), given the file's size:
// how many bytes of the file its kind needs in all, counted from its start, or 0 when those bytes are
// not the header of its kind.
using GameFileHeaderCheck = std::function<uint64_t(const std::vector<uint8_t>& head, uint64_t fileSize)>;
// Reads a file of at most maxBytes as far as its header says: its first headerBytes bytes, which `check`
// looks at before anything more of the file is read, then the rest of what the header promises (up to
// the file's end), at once into its place (a growing copy cost more than the read, and held a large
// file twice). False when it cannot be opened; a file larger than maxBytes (or one that grows past it
// while it is read) is refused with errno EFBIG, before it is read where its size tells; one whose
// header is refused, with errno EINVAL and `out` holding that header, for the reader to say what is
// wrong with it. Memory that cannot be had throws std::bad_alloc, with the file closed.
bool ReadGameFile(const std::string& gamePath, PathOrigin origin, std::vector<uint8_t>* out, uint64_t maxBytes,
                  size_t headerBytes, const GameFileHeaderCheck& check);

bool GamePathExists(const std::string& gamePath);
// Whether a game path is a regular file, as a read would open it; when it is not, `why` (when given)
// takes why, in LastGameFileRead's words.
bool GamePathIsFile(const std::string& gamePath, PathOrigin origin = PathOrigin::Program, std::string* why = nullptr);
bool GamePathIsDirectory(const std::string& gamePath);
bool MakeGameDirectory(const std::string& gamePath);
// Removes a file (or an empty folder); a symbolic link that is the last name is removed itself (never
// where it leads).
bool RemoveGameFile(const std::string& gamePath);
// Writes, renames and removals never pass through a symbolic link inside the game folder; reads
// follow such a link only where it leads to a place inside the folder.
// Replaces `to` atomically when both lie in one folder, and flushes the folder to the disk so that
// the new name outlasts a power cut. True once the file has its new name; a folder that cannot be
// flushed then leaves the system's reason in `syncError` (when given; 0 otherwise).
bool RenameGameFile(const std::string& from, const std::string& to, int* syncError = nullptr);
// Test support: each folder flush after a rename fails with this error (0: as the system does).
void FailFolderSyncForTest(int error);
// One listing of a folder, to ask of many names inside it what GamePathIsFile answers for each, at
// the cost of one directory read: each name is matched in memory as the resolver matches it, by its
// exact name first and then without regard to case in listing order.
class cGameFolderListing {
 public:
  // A game path of a folder; "" is the current folder. A folder that cannot be read, or that the
  // resolver refuses for the origin, holds nothing.
  explicit cGameFolderListing(const std::string& folder, PathOrigin origin = PathOrigin::Program);
  // Whether the single component `name` (code page 932) inside the folder is a regular file.
  bool IsFile(const std::string& name) const;

 private:
  bool IsFileNamed(const std::string& hostName) const;

  std::string m_strHost;  // the folder's host path; "" for the current folder
  bool m_bBeneath = true;  // the folder lies inside the game folder
  std::unordered_set<std::string> m_Names;
  std::unordered_map<std::string, std::string> m_FirstByLower;  // lower-case name -> first such entry
};

// Names (code page 932) of the entries of a folder, without "." and ".."; "" is the game folder. A
// folder that cannot be read, or that the resolver refuses, has none.
std::vector<std::string> ListGameDirectory(const std::string& gamePath);

// The current folder as an absolute game path (code page 932, slash separators); "" when it cannot be
// read or its name has no exact code page 932 form (a character outside the code page, bytes that are
// not UTF-8, a backslash): paths inside the game folder then stay relative to it.
std::string GetCurrentGameDirectory();
// The current folder as the host names it (its bytes as they are, slash separators); "" when it
// cannot be read.
std::string GetCurrentHostDirectory();
// An absolute host path that begins with the current folder's own path becomes relative to it (host
// bytes, slash separators), so that it needs no code page 932 form of the folder's name; any other
// path is kept.
std::string HostPathRelativeToCurrent(const std::string& hostPath);
bool SetCurrentGameDirectory(const std::string& gamePath);
