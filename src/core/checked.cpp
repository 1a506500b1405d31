#include "core/checked.h"

#include "core/log.h"
#include "core/mainwnd.h"
#include "core/text.h"
#include "platform/win/messages.h"

void CheckedAccessFailed(char kind, int index, int size, int elemSize) {
  std::string text = kind == 'L' ? StrPrintf("err L[%d] ( %d , %d )", index, size, elemSize)
                                 : StrPrintf("err V[%d] ( %d , %d )", index, size, elemSize);
  DebugLog(text.c_str());
  ReportLog("%s", text.c_str());
  // The game closes on it: the terminal is told why, once however often the frame repeats it.
  const std::string what = StrPrintf("the game closes on an error: place %d of a list of %d was asked for (\"%s\" in Report_Game.txt)",
                                     index, size, text.c_str());
  CloseAfterFailure(what.c_str());
}
