// The game folder's lock, which tells a second start of the program from the first, in the manner of
// a Windows named mutex: the lock itself, the record its holder keeps, and the close request to it.
#pragma once
#include "platform/thread/thread.h"
#include "platform/win/types.h"
#include "platform/win/winapp.h"

// The program's single-instance mutex: one per game folder (the current folder), held by one process
// at a time. It is an advisory lock on the folder itself, opened as a folder, kept by the process that
// holds it and let go by the kernel when that process ends: no file stands for it, so nothing left
// behind, planted or shared can be mistaken for it or spoil it. The holder keeps a record of itself
// inside the folder, which only tells who holds the lock (below). The name does not choose the lock (the
// program uses one name). The handle is returned also when another process holds the mutex;
// GetLastError then gives ERROR_ALREADY_EXISTS. Null, with errno telling why, when the folder cannot
// be locked (it cannot be opened, or its file system takes no such lock).
HANDLE CreateMutexA(void* attributes, BOOL initialOwner, const char* name);
BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseMutexHandle(HANDLE mutex);
// The process that holds the mutex, when it is a copy of this program, wherever that copy was installed:
// the holder keeps a record of itself in the folder it has locked, and its executable is this program's
// file or a copy of it byte for byte. 0 when none holds it, or the holder is this process or another
// program (whatever a record in the folder says of it).
DWORD MutexOwnerProcessId(HANDLE mutex);
// The name of the holder's record in the folder.
const char* MutexRecordName();
// While this handle holds the mutex: 0 when it wrote its record as it took the mutex, whatever stood
// at the record's name (a file, a link, a pipe or an empty folder is replaced; nothing is written
// through a link), else errno why it could not (a folder with files in it there, a read-only folder,
// a full disk). A holder without its record cannot be asked to close by a later start.
int MutexRecordError(HANDLE mutex);
// Where the record could not be written, when it could not: its own name, or the name it is written
// under first (MutexRecordName() + ".new"), whichever found something in its way.
const char* MutexRecordErrorName(HANDLE mutex);
// Takes the mutex when it is free or comes free within the time (INFINITE: whenever it does):
// WAIT_OBJECT_0 then, or at once when this handle holds it already; WAIT_TIMEOUT when it stays held.
DWORD WaitForSingleObject(HANDLE mutex, DWORD timeoutMs);
// Asks the holder found by MutexOwnerProcessId to close (it gets a close request: winapp.h) and waits at
// most waitMs for the mutex to come free; TRUE when this handle holds it then. A holder that has ended
// or is ending by the time it would be asked is only waited for. Nothing is ever ended by force.
BOOL CloseMutexOwner(HANDLE mutex, DWORD pid, DWORD waitMs);
