/*
 * Reports a failed load through ReportLogBox, choosing between two messages by the too-new flag.
 */
#include "stagedata/loaderror.h"

#include "core/log.h"

void ShowLoadError(const std::string& path) {
  if (g_bDataFileTooNew)
    ReportLogBox("%s の読み込みに失敗しました！\n実行ファイル(.exe)より上位のバージョンのファイルは使用できません。",
                 path.c_str());
  else
    ReportLogBox("%s の読み込みに失敗しました！\n(%s)", path.c_str(),
                 ReadFailureReason(path).c_str());
}
