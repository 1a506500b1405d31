#include "shell/runlogs.h"

#include <string>

#include "core/log.h"
#include "platform/fs/path.h"
#include "platform/text/cp932.h"

int StartRunLogs(std::string* failure) {
  DebugLogInit(0, "DI_Zaze.txt");
  // The log is opened beneath the game folder, the current folder, like every game file: a game folder
  // renamed while it plays keeps its entries, whatever another program puts at its old name. The log's
  // name is the host's own, byte for byte.
  constexpr const char* kReportLog = "Report_Game.txt";
  if (!ReportLogInit(kReportLog, PathOrigin::Host)) {
    if (failure) {
      // The folder's own place, for the user to find it: a name that has no code page 932 form is
      // shown as near as it comes.
      const std::string folder = GetCurrentHostDirectory();
      const std::string shown =
          Utf8ToCp932(folder.empty() ? kReportLog : (folder == "/" ? "" : folder) + "/" + kReportLog);
      *failure = "実行ログ「" + shown + "」を作成できません。\n"
                 "ゲームフォルダに書き込めるか確かめて下さい。\n\n"
                 "Cannot create the run log " + shown + " (" + LastGameFileWrite().why +
                 "): the game folder must be writable.";
    }
    return 0;
  }
  ReportLog("App : ver %s", "914");
  return 1;
}
