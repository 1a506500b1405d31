#include "shell/runlogs.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/log.h"
#include "platform/fs/path.h"
#include "platform/text/cp932.h"

int StartRunLogs(std::string* failure) {
  DebugLogInit(0, "DI_Zaze.txt");
  // The log's absolute place is the game folder's own host path, byte for byte: a folder name need
  // not have a code page 932 form.
  const std::string folder = GetCurrentHostDirectory();
  const std::string reportPath = folder.empty() ? "Report_Game.txt" : (folder == "/" ? "" : folder) + "/Report_Game.txt";
  errno = 0;
  if (!ReportLogInit(reportPath.c_str(), PathOrigin::Host)) {
    if (failure && errno == ENAMETOOLONG) {
      // The folder is fine but the system takes no path this long: the user must move the game.
      *failure = "ゲームフォルダのパスが長すぎるため、実行ログを作成できません。\n"
                 "ゲームフォルダを短いパスの場所へ移して下さい。\n\n"
                 "Cannot create the run log: the game folder's path is too long (" +
                 std::to_string(reportPath.size()) + " bytes with the log's name, more than the system takes). "
                 "Move the game folder to a shorter path.";
    } else if (failure) {
      const std::string reason = errno ? std::strerror(errno) : "unknown error";
      const std::string shown = Utf8ToCp932(reportPath);
      *failure = "実行ログ「" + shown + "」を作成できません。\n"
                 "ゲームフォルダに書き込めるか確かめて下さい。\n\n"
                 "Cannot create the run log " + shown + " (" + reason + "): the game folder must be writable.";
    }
    return 0;
  }
  ReportLog("App : ver %s", "914");
  return 1;
}
